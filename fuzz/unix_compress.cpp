// A file of Unix compress of any bytes, unpacked as a reader of a packed table unpacks it.

#include "packed_input.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    brisvane::fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brisvane::fuzz::unpack("input.Z", {data, size});
    return 0;
}
