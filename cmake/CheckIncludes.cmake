# Run by the build (cmake -P, with SOURCE_DIR and FOLDERS): an include spelt with a leading
# ".." is resolved next to the including file, outside the include roots that keep the floors
# apart, so none is allowed.
set(bad "")
foreach(dir ${FOLDERS})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  foreach(f ${files})
    file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]\\.\\.")
    if(hits)
      list(APPEND bad "${f}: ${hits}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "an include climbs out of its folder by a relative path:\n${text}")
endif()
