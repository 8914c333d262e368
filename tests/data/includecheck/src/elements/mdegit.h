#pragma once
#include "platform/seam.h"
#include "platform/version.h"
