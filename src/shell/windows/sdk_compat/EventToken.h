#pragma once
// Debian's MinGW headers name this file in lower case.
#include <eventtoken.h>
