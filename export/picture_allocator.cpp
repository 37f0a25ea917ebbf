#include "export/picture_allocator.h"

#include <sys/mman.h>

namespace {

class CPictureAllocator final : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                         cv::AccessFlag, cv::UMatUsageFlags) const override {
    CV_Assert(data == nullptr);  // matrices over caller memory never come here
    size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) {
      if (step != nullptr) step[i] = total;
      total *= static_cast<size_t>(sizes[i]);
    }
    if (total == 0) total = 1;
    void* mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) CV_Error(cv::Error::StsNoMem, "picture memory");
    madvise(mapping, total, MADV_HUGEPAGE);  // a hint: without huge pages it still works
    auto* block = new cv::UMatData(this);
    block->data = block->origdata = static_cast<uchar*>(mapping);
    block->size = total;
    return block;
  }

  bool allocate(cv::UMatData* block, cv::AccessFlag, cv::UMatUsageFlags) const override {
    return block != nullptr;
  }

  void deallocate(cv::UMatData* block) const override {
    if (block == nullptr) return;
    munmap(block->origdata, block->size);
    delete block;
  }
};

}  // namespace

cv::Mat EmptyPicture() {
  // Stateless; matrices refer to it by pointer, so it lives for the whole run.
  static CPictureAllocator allocator;
  cv::Mat picture;
  picture.allocator = &allocator;
  return picture;
}

cv::Mat MakePicture(int rows, int columns) {
  cv::Mat picture = EmptyPicture();
  picture.create(rows, columns, CV_8UC3);
  return picture;
}
