// quillo-viewer [FILE]: the viewer.
#include "app/ViewerApp.h"

int main(int argc, char** argv) { return quillo::RunViewer(argc, argv); }
