#pragma once
#include "platform/seam.h"
