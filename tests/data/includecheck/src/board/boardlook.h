#pragma once
#include "elements/mdegit.h"
#include "fare/farefile.h"
