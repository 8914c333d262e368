#include "fare/farefile.h"
#include "farefile.h"
#include <QFile>
#include "moc_farefile.cpp"
