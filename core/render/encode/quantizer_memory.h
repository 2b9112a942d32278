#pragma once
// The memory libimagequant allocates while it quantises one image, kept in a
// ledger: libimagequant 2.17 loses a row buffer of each image too large for
// it to convert whole (over 4 M pixels, such as 4096-pixel tiles) when it
// remaps the image, about 64 KiB a tile. What the library still holds once
// the image and the result are destroyed is freed with the ledger.

#include <cstddef>
#include <mutex>
#include <unordered_set>

// The allocator pair libimagequant is given (liq_attr_create_with_allocator):
// blocks 16-byte aligned, as the library needs, and entered in the ledger
// open on the allocating thread, if any.
void* quantizerAllocate(size_t size);
void quantizerRelease(void* block);

// Blocks made by quantizerAllocate and not yet released, in all threads.
long long quantizerBlocksHeld();

// Opens a ledger on the calling thread for its lifetime; its destructor
// frees the blocks entered in it that the library did not release.
class QuantizerLedger {
public:
    QuantizerLedger();
    ~QuantizerLedger();
    QuantizerLedger(const QuantizerLedger&) = delete;
    QuantizerLedger& operator=(const QuantizerLedger&) = delete;

    // Enters or removes a block; false when it cannot be entered.
    bool enter(void* block);
    void remove(void* block);

private:
    QuantizerLedger* previous_;
    std::mutex mutex_;  // a block may be released on another thread
    std::unordered_set<void*> blocks_;
};
