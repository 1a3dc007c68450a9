// The base types of the platform interfaces, sized as the system expects them on a 64-bit
// Linux: 32-bit ULONG/LONG, 16-bit SHORT/USHORT, handles and message parameters pointer-sized.
#pragma once

#include <cstdint>

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using BYTE = std::uint8_t;
using BOOL = std::uint32_t;
using PSZ = char*;
using PCSZ = const char*;
using PVOID = void*;
using PULONG = ULONG*;
using APIRET = ULONG;
using PID = ULONG;
using LHANDLE = std::uintptr_t;
using HFILE = ULONG;
using HMODULE = LHANDLE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define NULLHANDLE (static_cast<LHANDLE>(0))
#define CCHMAXPATH 260
