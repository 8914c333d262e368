#pragma once
#include "board/boardlook.h"
#include "remote/remotehooks.h"
