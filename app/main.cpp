#include "app/KestaService.h"

int main(int argc, char* argv[]) { return KestaService_Main(argc, argv); }
