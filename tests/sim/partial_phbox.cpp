// A driver library with only three of the twelve functions, and a box of seven lines.

#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int32_t PhboxOpen() {
    return 0;
}
__attribute__((visibility("default"))) int32_t PhboxClose() {
    return 0;
}
__attribute__((visibility("default"))) int32_t PhboxGetLineCount() {
    return 7;
}
}
