// The system's name resolver on POSIX systems (resolve.cpp; the build puts this folder on the
// include path of a POSIX build).
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
