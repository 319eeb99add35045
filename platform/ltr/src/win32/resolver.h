// The system's name resolver on Windows (resolve.cpp; the build puts this folder on the include
// path of a Windows build). Winsock must be started before it is called (native::start()).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
