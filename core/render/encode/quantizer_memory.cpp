/*
 * Puts a hidden 16-byte header before each block, naming the ledger that was open on the
 * allocating thread. Release finds the ledger through that header and not through the thread, so
 * it also works from another thread. Blocks still entered when a ledger is destroyed are freed by
 * its destructor.
 */
#include "render/encode/quantizer_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Before each block: the ledger it was entered in (or none), padded to keep
// the block's 16-byte alignment.
constexpr size_t kLedgerHeader = 16;
static_assert(sizeof(QuantizerLedger*) <= kLedgerHeader);

thread_local QuantizerLedger* openLedger = nullptr;
std::atomic<long long> blocksHeld{0};

void* startOf(void* block)
{
    return static_cast<char*>(block) - kLedgerHeader;
}

QuantizerLedger* ledgerOf(void* block)
{
    QuantizerLedger* ledger = nullptr;
    std::memcpy(&ledger, startOf(block), sizeof ledger);
    return ledger;
}

void freeBlock(void* block)
{
    std::free(startOf(block));
    blocksHeld.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

void* quantizerAllocate(size_t size)
{
    void* start = nullptr;
    // The size is checked first because size + 16 would wrap near SIZE_MAX and give too small a
    // block.
    if (size > SIZE_MAX - kLedgerHeader || posix_memalign(&start, kLedgerHeader, size + kLedgerHeader) != 0)
        return nullptr;
    QuantizerLedger* ledger = openLedger;
    std::memcpy(start, &ledger, sizeof ledger);
    void* block = static_cast<char*>(start) + kLedgerHeader;
    blocksHeld.fetch_add(1, std::memory_order_relaxed);
    // The count is raised before this point because freeBlock lowers it again.
    if (ledger && !ledger->enter(block)) {
        freeBlock(block);
        return nullptr;  // the library reports it as out of memory
    }
    return block;
}

void quantizerRelease(void* block)
{
    if (!block) return;
    // Removed before it is freed: otherwise the ledger's own thread could be given the same
    // address again, and this call would erase the new entry.
    if (QuantizerLedger* ledger = ledgerOf(block)) ledger->remove(block);
    freeBlock(block);
}

long long quantizerBlocksHeld()
{
    return blocksHeld.load(std::memory_order_relaxed);
}

QuantizerLedger::QuantizerLedger() : previous_(openLedger)
{
    openLedger = this;
}

QuantizerLedger::~QuantizerLedger()
{
    // Ledgers nest, so they must be destroyed in reverse order on the thread that opened them.
    openLedger = previous_;
    for (void* block : blocks_) freeBlock(block);
}

bool QuantizerLedger::enter(void* block)
{
    try {
        const std::lock_guard lock(mutex_);
        blocks_.insert(block);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void QuantizerLedger::remove(void* block)
{
    const std::lock_guard lock(mutex_);
    blocks_.erase(block);
}
