/*
 * Tests the world's page store, a 32-cube grid of cells with four voxels per axis each, where a
 * cell is empty, solid, or holds a page record. Spawning a page fills in its bounds, marks it
 * dirty and appends it to a live list that wo_pageDummy both heads and closes. The tests cover
 * voxel reads through cells, spawning and freeing, paged bounds, clearing, the full store and how
 * its refusals are reported, misuse, dirty marks and their collection order, the compact form and
 * the matter checksum. Each test resets the world before it builds anything.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "tests/world/world_build.h"
#include "tests/world/world_console.h"
#include "world/wo_local.h"

namespace {

using namespace worldbuild;

TEST(WorldPage, VoxelReadsFollowTheCellAndCloseTheWorld) {
    Reset();
    // A solid cell with no page reads as solid voxels: cell 1 covers voxels 4..7, so voxel 5 falls
    // in it.
    wo_pageGrid[WO_CellIndex(0, 1, 1)] = WO_CELL_SOLID;   // holds voxel (0..3, 5, 5)
    wo_pageGrid[WO_CellIndex(31, 1, 1)] = WO_CELL_SOLID;  // holds (124..127, 5, 5)
    wo_pageGrid[WO_CellIndex(1, 1, 31)] = WO_CELL_SOLID;  // holds (5, 5, 124..127)
    wo_pageGrid[WO_CellIndex(0, 0, 0)] = WO_CELL_SOLID;
    struct Case {
        int x, y, z;
        voxel_t v;
    };
    // The world is closed: voxels 0, 126 and 127 read empty even inside solid cells, while 1 and
    // 125 read solid. Voxel -1 lies outside the world, and (9, 9, 9) sits in an empty cell.
    const Case cases[] = {
        {0, 5, 5, wo_emptyVoxel},   {126, 5, 5, wo_emptyVoxel}, {5, 5, 127, wo_emptyVoxel},
        {1, 1, 1, wo_solidVoxel},   {1, 5, 5, wo_solidVoxel},   {125, 5, 5, wo_solidVoxel},
        {-1, 5, 5, wo_emptyVoxel},  {9, 9, 9, wo_emptyVoxel},   {5, 5, 125, wo_solidVoxel},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WO_GetVoxel(c.x, c.y, c.z), c.v) << c.x << " " << c.y << " " << c.z;

    page_t *p = WO_SpawnPage(2, 2, 2);
    ASSERT_NE(p, nullptr);
    // Each voxel's local index goes in its high byte, so a read shows which slot it came from.
    for (int i = 0; i < WO_PAGE_SIZE; i++)
        p->voxels[i] = static_cast<voxel_t>(i << 8 | 200);
    // Voxel (9, 10, 11) is in cell (2, 2, 2) at local (1, 2, 3), which gives index 1 + 4*2 + 16*3
    // = 57.
    EXPECT_EQ(WO_GetVoxel(9, 10, 11), static_cast<voxel_t>(WO_VoxelIndex(9, 10, 11) << 8 | 200));
    EXPECT_EQ(WO_VoxelIndex(9, 10, 11), 1 + 4 * 2 + 16 * 3);
}

TEST(WorldPage, SpawnFillsBoundsAndLinksTheLiveList) {
    Reset();
    // The page spawned first is checked to come first in the live list, so spawning links at the
    // tail.
    page_t *hi = WO_SpawnPage(31, 31, 31);
    page_t *lo = WO_SpawnPage(0, 0, 0);
    ASSERT_TRUE(hi && lo);
    EXPECT_EQ(hi->magic, WO_PAGE_MAGIC);
    // Cell 31 spans voxels 124 up to an exclusive 128. At 0.8 units per voxel with the origin in
    // the middle, that is 124*0.8 - 51.2 = 48 up to 51.2.
    for (int a = 0; a < 3; a++) {
        EXPECT_EQ(hi->voxelMins[a], 124);
        EXPECT_EQ(hi->voxelMaxs[a], 128);
        EXPECT_FLOAT_EQ(hi->mins[a], 48.0f);
        EXPECT_FLOAT_EQ(hi->maxs[a], 51.2f);
        EXPECT_FLOAT_EQ(hi->center[a], 49.6f);
        EXPECT_FLOAT_EQ(lo->mins[a], -51.2f);
        EXPECT_FLOAT_EQ(lo->maxs[a], -48.0f);
    }
    EXPECT_TRUE(hi->voxelDirty && hi->surfaceDirty);
    EXPECT_EQ(wo_pageDummy.next, hi);
    EXPECT_EQ(hi->next, lo);
    EXPECT_EQ(lo->next, &wo_pageDummy);
    EXPECT_EQ(wo_pageDummy.prev, lo);
    EXPECT_EQ(WO_CellPage(WO_CellIndex(31, 31, 31)), hi);
    // The paged bounds are the per-axis minimum and maximum cell coordinates over the live pages.
    WO_CalcPagedBounds();
    for (int a = 0; a < 3; a++) {
        EXPECT_EQ(wo_pagedMins[a], 0);
        EXPECT_EQ(wo_pagedMaxs[a], 31);
    }
    EXPECT_EQ(WO_CountPagedPages(), 2);

    // With a last argument of 1, the freed cell is left solid rather than empty, and the record is
    // marked freed and unlinked.
    WO_FreePage(31, 31, 31, 1);
    EXPECT_EQ(hi->magic, WO_PAGE_FREED);
    EXPECT_EQ(wo_pageGrid[WO_CellIndex(31, 31, 31)], WO_CELL_SOLID);
    EXPECT_EQ(WO_CountSolidPages(), 1);
    EXPECT_EQ(wo_pageDummy.next, lo);
    EXPECT_EQ(lo->prev, &wo_pageDummy);
}

// Every axis of the bounds from its own coordinate: no two axes share a value here.
TEST(WorldPage, PagedBoundsKeepEachAxisApart) {
    const struct {
        std::vector<std::array<int, 3>> pages;
        int mins[3], maxs[3];
    } cases[] = {
        {{{3, 4, 5}}, {3, 4, 5}, {3, 4, 5}},
        {{{2, 13, 9}, {20, 5, 7}}, {2, 5, 7}, {20, 13, 9}},
        {{{30, 1, 17}, {6, 22, 0}, {11, 8, 25}}, {6, 1, 0}, {30, 22, 25}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pages.size());
        Reset();
        for (const std::array<int, 3> &p : c.pages) ASSERT_NE(WO_SpawnPage(p[0], p[1], p[2]), nullptr);
        WO_CalcPagedBounds();
        for (int a = 0; a < 3; a++) {
            EXPECT_EQ(wo_pagedMins[a], c.mins[a]) << a;
            EXPECT_EQ(wo_pagedMaxs[a], c.maxs[a]) << a;
        }
    }
}

TEST(WorldPage, ClearAllPagesEmptiesEveryCellAndBumpsEverySequence) {
    Reset();
    WO_SpawnPage(3, 4, 5);
    wo_pageGrid[WO_CellIndex(7, 7, 7)] = WO_CELL_SOLID;
    // Sequence numbers are copied first because clearing must raise each cell's number by exactly
    // one.
    const std::vector<uint32_t> before(wo_seqGrid, wo_seqGrid + WO_GRID_CELLS);
    WO_ClearAllPages();
    for (int c = 0; c < WO_GRID_CELLS; c++) {
        ASSERT_EQ(wo_pageGrid[c], WO_CELL_EMPTY);
        ASSERT_EQ(wo_seqGrid[c], before[c] + 1);
    }
    EXPECT_EQ(wo_pageDummy.next, &wo_pageDummy);
    // With no live pages, the bounds come back as zero on every axis.
    WO_CalcPagedBounds();
    for (int a = 0; a < 3; a++)
        EXPECT_TRUE(wo_pagedMins[a] == 0 && wo_pagedMaxs[a] == 0);
    EXPECT_EQ(WO_CountVertexesInPool(), 0);
}

TEST(WorldPage, FullStoreRefusesTheNextPageAndKeepsTheWorld) {
    Reset();
    ErrorLog log;
    // Filling cells in x, then y, then z order, 10000 pages reach z = 9 at most, so cell (0, 0,
    // 20) stays free.
    for (int n = 0; n < WO_MAX_PAGES; n++)
        ASSERT_NE(WO_SpawnPage(n % 32, (n / 32) % 32, n / 1024), nullptr);
    // The cell is made solid first, so the test can show that a refused spawn leaves it as it was.
    wo_pageGrid[WO_CellIndex(0, 0, 20)] = WO_CELL_SOLID;
    EXPECT_EQ(WO_SpawnPage(0, 0, 20), nullptr);
    WO_ReportRefusedPages();
    EXPECT_TRUE(log.Has(ER_ERROR, "WO_malloc: out of memory: all 10000 pages in use, 1 did not fit"));
    EXPECT_EQ(wo_pageGrid[WO_CellIndex(0, 0, 20)], WO_CELL_SOLID);
    EXPECT_EQ(WO_CountPagedPages(), WO_MAX_PAGES);

    // A freed record is the lowest free one and is taken again first.
    WO_FreePage(5, 0, 0, 0);
    page_t *again = WO_SpawnPage(0, 0, 20);
    // Cell (5, 0, 0) was the sixth spawn, so it held record 5, and a refused cell can now take
    // that record.
    EXPECT_EQ(again, &wo_pages[5]);
    WO_ClearAllPages();
}

// A full store is said once per command, with the number of cells whose page did not
// fit however often each was asked for; what is refused outside a command is said
// when the frame reports it.
class WorldPageStore : public WorldConsole {};

TEST_F(WorldPageStore, AFullStoreIsSaidOncePerCommandWithTheCountThatDidNotFit) {
    Reset();
    for (int n = 0; n < WO_MAX_PAGES; n++)
        ASSERT_NE(WO_SpawnPage(n % 32, (n / 32) % 32, n / 1024), nullptr);
    // spawnMore asks for seven cells three times over, yet each cell counts once among those that
    // did not fit.
    Cmd_CreateFunction("spawnMore", [] {
        for (int again = 0; again < 3; again++)
            for (int x = 0; x < 7; x++)
                WO_SpawnPage(x, 0, 20);
    }, 0);
    // said() keeps only the store's WO_malloc lines and empties the log, so each call sees only
    // what came since the last one.
    const auto said = [&] {
        std::vector<std::string> lines;
        for (const auto &e : log->entries)
            if (e.text.find("WO_malloc") != std::string::npos)
                lines.push_back(e.text);
        log->entries.clear();
        return lines;
    };
    // This discards whatever the filling loop logged.
    said();
    Run("spawnMore; spawnMore\n");
    const std::string seven = "WO_malloc: out of memory: all 10000 pages in use, 7 did not fit";
    EXPECT_EQ(said(), (std::vector<std::string>{seven, seven}));
    // Outside a command, a refusal waits for the frame report, and two asks for one cell count as
    // one.
    WO_SpawnPage(0, 0, 21);
    WO_SpawnPage(0, 0, 21);
    EXPECT_TRUE(said().empty());
    WO_ReportRefusedPages();
    WO_ReportRefusedPages();
    EXPECT_EQ(said(), (std::vector<std::string>{"WO_malloc: out of memory: all 10000 pages in use, 1 did not fit"}));
    // A refusal not yet said when the world is cleared belongs to that world: the next
    // one does not report it.
    WO_SpawnPage(0, 0, 21);
    // Clearing drops the refusal that has not been reported yet.
    WO_ClearAllPages();
    WO_ReportRefusedPages();
    EXPECT_TRUE(said().empty());
}

TEST(WorldPage, MisuseOfCellsIsReportedAndChangesNothing) {
    Reset();
    ErrorLog log;
    page_t *p = WO_SpawnPage(1, 2, 3);
    // Five misuses, each logged as a bug: a taken cell, x past 31, y below 0, freeing an empty
    // cell, and z past 31.
    EXPECT_EQ(WO_SpawnPage(1, 2, 3), nullptr);  // cell taken
    EXPECT_EQ(WO_SpawnPage(32, 0, 0), nullptr);
    EXPECT_EQ(WO_SpawnPage(0, -1, 0), nullptr);
    WO_FreePage(4, 4, 4, 0);  // no page there
    WO_FreePage(0, 0, 99, 0);
    EXPECT_EQ(log.Count(ER_BUG), 5);
    EXPECT_EQ(WO_CellPage(WO_CellIndex(1, 2, 3)), p);
    EXPECT_EQ(WO_CountPagedPages(), 1);
    EXPECT_EQ(wo_pageDummy.next->next, &wo_pageDummy);
}

TEST(WorldPage, DirtyMarksCountAndIgnoreNull) {
    Reset();
    page_t *p = WO_SpawnPage(1, 1, 1);
    // The counters are zeroed because the spawn has already marked the page.
    wo_dirtyVoxelCount = wo_dirtySurfaceOrNormalCount = 0;
    WO_MakePageVoxelDirty(p);
    WO_MakePageSurfaceDirty(p);
    WO_MakePageNormalDirty(p);
    WO_MakePageNormalDirty(nullptr);
    // Surface and normal marks share one counter, which gives 2, and the null page adds nothing.
    EXPECT_EQ(wo_dirtyVoxelCount, 1);
    EXPECT_EQ(wo_dirtySurfaceOrNormalCount, 2);
    EXPECT_TRUE(p->normalDirty);

    int32_t mins[3] = {-5, 64, 200}, maxs[3] = {127, 128, -1};
    // Each bound is clamped to 0..127 on its own, and a min may end up above its max, as on z
    // here.
    WO_ClampVoxelMinsMaxs(mins, maxs);
    EXPECT_TRUE(mins[0] == 0 && mins[1] == 64 && mins[2] == 127);
    EXPECT_TRUE(maxs[0] == 127 && maxs[1] == 127 && maxs[2] == 0);

    // 256 bits sit in 32 bytes, so bit 255 is the top bit of byte 31.
    byte bits[32] = {};
    WO_SetBit256(bits, 255, 1);
    WO_SetBit256(bits, 9, 1);
    WO_SetBit256(bits, 9, 0);
    EXPECT_EQ(bits[31], 0x80);
    EXPECT_EQ(WO_GetBit256(bits, 255), 1);
    EXPECT_EQ(WO_GetBit256(bits, 9), 0);
}


// The cleaning passes see only marked pages, yet in the live list's order (the order
// the pool hands out vertexes in depends on it), and never miss a page spawned into
// a record whose former page was marked and freed.
TEST(WorldPage, DirtyPagesComeBackInLiveOrderUntilFoundClean) {
    Reset();
    page_t *a = WO_SpawnPage(1, 1, 1), *b = WO_SpawnPage(2, 1, 1), *c = WO_SpawnPage(3, 1, 1);
    // The array is static so that the lambda can use it without capturing anything.
    static page_t *out[WO_MAX_PAGES];
    auto collect = [] {
        std::vector<page_t *> v(out, out + WO_CollectDirtyPages(out));
        return v;
    };
    EXPECT_EQ(collect(), (std::vector<page_t *>{a, b, c}));  // a spawn marks its page
    for (page_t *p : {a, b, c})
        p->voxelDirty = p->surfaceDirty = p->normalDirty = 0;
    EXPECT_TRUE(collect().empty());

    // c is marked before a, yet a comes back first: collection follows the live list, not the
    // order of marking.
    WO_MakePageNormalDirty(c);
    WO_MakePageSurfaceDirty(a);
    WO_MakePageVoxelDirty(c);
    EXPECT_EQ(collect(), (std::vector<page_t *>{a, c}));

    // b's record freed while marked, then taken by a new page: still listed once.
    WO_MakePageSurfaceDirty(b);
    // The freed record is the lowest free one, so the next spawn reuses b's record.
    WO_FreePage(2, 1, 1, 0);
    page_t *d = WO_SpawnPage(5, 5, 5);
    ASSERT_EQ(d, b);
    EXPECT_EQ(collect(), (std::vector<page_t *>{a, c, d}));
    WO_FreePage(1, 1, 1, 0);
    EXPECT_EQ(collect(), (std::vector<page_t *>{c, d}));
    WO_ClearAllPages();
    EXPECT_TRUE(collect().empty());
}
// ---- compact form and checksum ----

TEST(WorldCompress, PagesRoundTripAndUniformPagesShrinkToTwoRuns) {
    Reset();
    page_t *p = WO_SpawnPage(0, 0, 0);
    // Every voxel holds matter 3 at density 128 (0x80).
    for (voxel_t &v : p->voxels)
        v = 0x0380;
    // The matter stream and the density stream are each one run: a control byte of 128 + 64
    // followed by its value. The density stream starts at offset 2.
    EXPECT_EQ(WO_CompressPage(p), 2);
    EXPECT_EQ(p->compressedMatterSize, 2);
    EXPECT_EQ(p->compressed[0], 128 + 64);
    EXPECT_EQ(p->compressed[1], 3);
    EXPECT_EQ(p->compressed[3], 0x80);

    std::mt19937 rng(4);
    for (int trial = 0; trial < 200; trial++) {
        voxel_t original[WO_PAGE_SIZE];
        for (voxel_t &v : original)  // runs and literals both: few distinct values
            v = static_cast<voxel_t>((rng() % (trial % 7 + 1)) * 0x0101 + (trial & 1 ? rng() % 3 : 0));
        memcpy(p->voxels, original, sizeof(original));
        WO_CompressPage(p);
        // The voxels are overwritten so that a successful decode must write every one of them.
        memset(p->voxels, 0xEE, sizeof(p->voxels));
        ASSERT_EQ(WO_UncompressPage(p), 1);
        ASSERT_EQ(memcmp(p->voxels, original, sizeof(original)), 0) << trial;
    }
}

TEST(WorldCompress, DamagedStreamsAreRefusedWithoutDecodingPastTheirBuffer) {
    Reset();
    ErrorLog log;
    page_t *p = WO_SpawnPage(0, 0, 0);
    struct Case {
        const char *name;
        int32_t matterSize, densitySize;
        std::vector<byte> bytes;
        const char *warning;
    };
    const std::vector<Case> cases = {
        {"negative size", -1, 2, {}, "Bad stream sizes"},
        {"sizes past the room", 300, 29, {}, "Bad stream sizes"},
        {"huge size", 0x7FFFFFFF, 0x7FFFFFFF, {}, "Bad stream sizes"},
        {"short stream", 2, 2, {128 + 63, 1, 128 + 64, 2}, "Bad page size: 63 != 64"},
        {"long stream", 4, 2, {128 + 64, 1, 128 + 5, 1, 128 + 64, 2}, "Bad page size: more than 64"},
        {"run control last", 3, 2, {128 + 63, 1, 130, 128 + 64, 2}, "Bad page size: 63 != 64"},
        {"literal past the end", 2, 2, {127, 1, 128 + 64, 2}, "Bad page size: 1 != 64"},
        {"every run maximal", 8, 2, {255, 1, 255, 1, 255, 1, 255, 1, 128 + 64, 2}, "more than 64"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A known fill shows that a refused stream leaves the voxels untouched.
        for (voxel_t &v : p->voxels)
            v = 0x1234;
        p->compressedMatterSize = c.matterSize;
        p->compressedDensitySize = c.densitySize;
        if (!c.bytes.empty())
            memcpy(p->compressed, c.bytes.data(), c.bytes.size());
        log.entries.clear();
        EXPECT_EQ(WO_UncompressPage(p), 0);
        EXPECT_TRUE(log.Has(ER_WARNING, c.warning));
        for (voxel_t v : p->voxels)
            ASSERT_EQ(v, 0x1234);
    }
}

TEST(WorldCompress, ChecksumOfPlainWorldsAndOneChangedCell) {
    Reset();
    wo_recalcChecksum = 1;
    // Both an all-empty grid and an all-solid grid give a sum of zero.
    EXPECT_EQ(WO_GetMatterChecksum(), 0u);
    for (int32_t &c : wo_pageGrid)
        c = WO_CELL_SOLID;
    wo_recalcChecksum = 1;
    EXPECT_EQ(WO_GetMatterChecksum(), 0u);

    for (int32_t &c : wo_pageGrid)
        c = WO_CELL_EMPTY;
    const uint32_t x = 3, y = 17, z = 30;
    wo_pageGrid[WO_CellIndex(x, y, z)] = WO_CELL_SOLID;
    wo_recalcChecksum = 1;
    // The expected sum for one solid cell combines its coordinates shifted in two orders with two
    // constants.
    const uint32_t expect = (x << 16) ^ (z << 8) ^ y ^ 0x90F5F712u ^ (z << 16) ^ (y << 8) ^ x ^ 0x67A20109u;
    EXPECT_EQ(WO_GetMatterChecksum(), expect);
    EXPECT_EQ(wo_recalcChecksum, 0);

    // Without the flag the cached sum stands, whatever the grid says now.
    page_t *p = WO_SpawnPage(0, 0, 0);
    p->voxelCrc = 0xABCD1234;
    // The cached sum is returned while wo_recalcChecksum stays clear.
    EXPECT_EQ(WO_GetMatterChecksum(), expect);
    wo_recalcChecksum = 1;
    // Once recomputed, the sum takes in the spawned page's voxelCrc.
    EXPECT_EQ(WO_GetMatterChecksum(), expect ^ 0xABCD1234 ^ 0x90F5F712u);
}

}  // namespace
