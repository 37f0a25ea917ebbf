#include "platform/heif/heif_reader.h"
#include <gtest/gtest.h>
TEST(HeifReader, Placeholder) {}
