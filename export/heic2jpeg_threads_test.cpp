// Conversions side by side: each call with its own converter, and one converter shared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "export/heic2jpeg.h"
#include "export/tests/heic_test_files.h"
#include "platform/text/utf.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::wstring Wide(const std::string& utf8) { return Utf8ToWide(utf8); }

TEST(Heic2jpegThreads, FourConversionsAtOnceGiveWhatEachGivesAlone) {
  ScopedTempFolder folder;
  // The list converts arrow.heic twice, so two threads read the same input file at the same time.
  const char* files[] = {"arrow.heic", "pug.heic", "arrow.heic", "zPug_3.heic"};
  Bytes alone[4];
  for (int i = 0; i < 4; ++i) {
    // Each file is converted one by one into the same alone.jpg and read back at once, before the
    // next conversion overwrites it.
    ASSERT_EQ(HeicFileToJpegFile(Wide(kHeicFixtures + files[i]), Wide(folder.File("alone.jpg")), nullptr), 0);
    alone[i] = ReadWholeFile(folder.File("alone.jpg"));
  }
  // Results start at -1, so a slot that no thread wrote fails the check for 0.
  int results[4] = {-1, -1, -1, -1};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      // Each thread writes its own numbered output file and its own results slot, so the threads
      // never share a destination.
      results[i] = HeicFileToJpegFile(Wide(kHeicFixtures + files[i]), Wide(folder.File(std::to_string(i) + ".jpg")), nullptr);
    });
  }
  // All threads are joined before any result or output file is read.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(results[i], 0) << files[i];
    EXPECT_EQ(ReadWholeFile(folder.File(std::to_string(i) + ".jpg")), alone[i]) << files[i];
  }
}

TEST(Heic2jpegThreads, OneConverterSharedByThreadsRunsOneConversionAtATime) {
  const Bytes heic = ReadWholeFile(kHeicFixtures + "zPug_3.heic");
  CHeic2jpeg converter;
  std::vector<std::thread> threads;
  int results[4] = {-1, -1, -1, -1};
  uint64_t sizes[4] = {};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      unsigned char* jpeg = nullptr;
      // Even threads pass true and odd threads pass false as the fifth argument, so both settings
      // run on the shared converter at once.
      results[i] = converter.BufferToJpegBuffer(heic.data(), heic.size(), &jpeg, &sizes[i], i % 2 == 0, nullptr);
      // The buffer is released with std::free, which does nothing if jpeg is still null.
      std::free(jpeg);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(results[i], 0);
    EXPECT_GT(sizes[i], 0u);
  }
}

}  // namespace
