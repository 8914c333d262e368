#pragma once
#include "board/boardlook.h"
