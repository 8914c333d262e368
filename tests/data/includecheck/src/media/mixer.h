#pragma once
#include "platform/seam.h"
#include <xcb/xcb.h>
