#include "export/heic2jpeg.h"
#include <gtest/gtest.h>
TEST(Heic2jpeg, Placeholder) {}
