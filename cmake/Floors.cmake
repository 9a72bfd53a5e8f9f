# The floors of the code and the include roots that keep them apart.
#
# quillo_include_root(<out-var> <name> <folder>...) makes floors/<name>/ in the build tree with
# a link to each named source folder (and res/), and sets <out-var> to its path. Code compiled
# against that root alone can include nothing outside those folders.
#
# quillo_floor(<target> DIRS <folder>... [SOURCES <file>...] [EXCLUDE <file>...] [ON <floor>...])
# makes a static library of the folders' sources (or the SOURCES given, less EXCLUDE), standing
# on the floors named after ON: it links them and sees their folders, and nothing above.

function(quillo_include_root out_var name)
  set(root ${CMAKE_BINARY_DIR}/floors/${name})
  file(MAKE_DIRECTORY ${root})
  foreach(dir res ${ARGN})
    # Made once; never removed here, as removing a link must not reach the folder it names.
    if(NOT IS_SYMLINK ${root}/${dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
    endif()
  endforeach()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

function(quillo_floor target)
  cmake_parse_arguments(PARSE_ARGV 1 F "" "" "DIRS;SOURCES;EXCLUDE;ON")
  set(seen ${F_DIRS})
  foreach(below ${F_ON})
    get_property(below_dirs GLOBAL PROPERTY QUILLO_FLOOR_DIRS_${below})
    list(APPEND seen ${below_dirs})
  endforeach()
  list(REMOVE_DUPLICATES seen)
  set_property(GLOBAL PROPERTY QUILLO_FLOOR_DIRS_${target} ${seen})

  set(sources ${F_SOURCES})
  if(NOT sources)
    foreach(dir ${F_DIRS})
      file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
      list(APPEND sources ${dir_sources})
    endforeach()
  endif()
  if(F_EXCLUDE)
    list(REMOVE_ITEM sources ${F_EXCLUDE})
  endif()

  quillo_include_root(root ${target} ${seen})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${F_ON})
endfunction()

# The folders a floor sees (its own and every one below).
function(quillo_floor_dirs out_var target)
  get_property(dirs GLOBAL PROPERTY QUILLO_FLOOR_DIRS_${target})
  set(${out_var} ${dirs} PARENT_SCOPE)
endfunction()
