/* The recording box's driver library, libphbox.so: twelve C functions, 32-bit integer
 * arguments and results, 8-bit text buffers. A line is its index from 0. */
#ifndef VODREL_PHBOX_H
#define VODREL_PHBOX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define PHBOX_API __attribute__((visibility("default")))
#else
#define PHBOX_API
#endif

/* Opens the box. Result not used by the program. */
PHBOX_API int32_t PhboxOpen(void);
/* Closes the box; the last call. */
PHBOX_API int32_t PhboxClose(void);
/* Number of lines; 0 = no box. */
PHBOX_API int32_t PhboxGetLineCount(void);
/* 1 = off hook, 0 = on hook, other values: neither. */
PHBOX_API int32_t PhboxIsOffHook(int32_t line);
/* Writes the digits received since the last read into a 16-byte buffer, at most 15, no
 * terminator; returns their number, 0 for none, -1 for a device error. */
PHBOX_API int32_t PhboxReadDtmf(int32_t line, char* buffer);
/* As PhboxReadDtmf, for the caller number. */
PHBOX_API int32_t PhboxReadCallerId(int32_t line, char* buffer);
/* Starts recording the line into a wave file at path (terminated); -1 = error. */
PHBOX_API int32_t PhboxStartRecord(int32_t line, const char* path, int32_t maxLength);
/* Ends the recording and closes the file; -1 = error. */
PHBOX_API int32_t PhboxStopRecord(int32_t line);
/* 0 = recording stopped, -1 = device error, other: still recording. */
PHBOX_API int32_t PhboxRecordStatus(int32_t line);
/* 1 = line disconnected. */
PHBOX_API int32_t PhboxIsLineCut(int32_t line);
/* 1 = ringing; -1 for line 0 when no box answers. */
PHBOX_API int32_t PhboxIsRinging(int32_t line);
/* Device mode 1 or 2, set before lines are counted. */
PHBOX_API int32_t PhboxSetDeviceType(int32_t mode);

#ifdef __cplusplus
}
#endif

#endif
