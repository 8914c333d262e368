#pragma once
#include "fare/farefile.h"
#include "media/mixer.h"
