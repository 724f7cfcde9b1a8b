// The world file writer, materials, altitudes, undo and the world console.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/cmd.h"
#include "base/files.h"
#include "common/com_vector.h"
#include "tests/base/small_disk.h"
#include "tests/world/world_build.h"
#include "tests/world/world_console.h"
#include "world/wo_local.h"

namespace {

using namespace worldbuild;

// ---- an independent reader of the world file ----

struct Vo2 {
    // Set only once every record and the exact length have passed; when false, error says where
    // reading stopped, and voxels keeps what the records before that point wrote.
    bool ok = false;
    std::string error;
    // Taken from the header before any record is checked, so it is there even when a record later
    // fails.
    uint32_t count = 0;
    std::vector<voxel_t> voxels;  // 128^3, x fastest; solid cells read 0x00FF
};

// Little-endian: the top byte is cast before its shift so that a byte of 0x80 or more never shifts
// into the sign bit of int; the caller must have checked that four bytes remain at at.
uint32_t U32(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The header is six 32-bit words: the second must be 2, the third is the record count, and the
// last three must each be 4. Each record is 16 bytes (type, x, y, z) for a 4x4x4 block. Type 0 is
// followed by 64 two-byte voxels, and type 1 by none. Records must rise strictly in z, y, x order,
// and no byte may follow the last one.
Vo2 ReadVo2(const std::vector<uint8_t> &b) {
    Vo2 w;
    w.voxels.assign(128 * 128 * 128, 0);
    if (b.size() < 24)
        return w.error = "short header", w;
    if (U32(b, 0) != 0x671A9901 || U32(b, 4) != 2 || U32(b, 12) != 4 || U32(b, 16) != 4 || U32(b, 20) != 4)
        return w.error = "bad header", w;
    w.count = U32(b, 8);
    size_t at = 24;
    // Starts at -1 so that a first record at corner (0, 0, 0), order 0, still counts as rising.
    long previous = -1;
    for (uint32_t r = 0; r < w.count; r++) {
        if (at + 16 > b.size())
            return w.error = "short record", w;
        const uint32_t type = U32(b, at), x = U32(b, at + 4), y = U32(b, at + 8), z = U32(b, at + 12);
        at += 16;
        // Corners must be multiples of 4 no greater than 124, so every block ends by cell 127.
        if (type > 1 || x % 4 || y % 4 || z % 4 || x > 124 || y > 124 || z > 124)
            return w.error = "bad record", w;
        // For example, corner (4, 0, 8) gives (8*128+0)*128+4 = 131076; a repeated or earlier
        // block gives an order no greater than the last and is rejected.
        const long order = (static_cast<long>(z) * 128 + y) * 128 + x;
        if (order <= previous)
            return w.error = "records out of z, y, x order", w;
        previous = order;
        // i puts x fastest: i&3 is the x offset, (i>>2)&3 the y offset and i>>4 the z offset. For
        // example, i = 21 is offset (1, 1, 1).
        for (int i = 0; i < 64; i++) {
            // A solid record reads no bytes and fills all 64 cells with 0x00FF.
            voxel_t v = 0x00FF;
            if (type == 0) {
                if (at + 2 > b.size())
                    return w.error = "short voxels", w;
                v = static_cast<voxel_t>(b[at] | b[at + 1] << 8);
                at += 2;
            }
            w.voxels[((z + (i >> 4)) * 128 + y + ((i >> 2) & 3)) * 128 + x + (i & 3)] = v;
        }
    }
    // Left-over bytes mean the header's count was smaller than the records written.
    if (at != b.size())
        return w.error = "trailing bytes", w;
    w.ok = true;
    return w;
}

// Writes the world through WO_WriteVO2 into an anonymous temporary file and reads it back byte by
// byte.
std::vector<uint8_t> WriteToMemory() {
    FILE *f = tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(WO_WriteVO2(f));
    std::vector<uint8_t> bytes;
    // The write leaves the position at the end; without the rewind, fgetc hits EOF at once and the
    // bytes come back empty.
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;)
        bytes.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return bytes;
}

// ---- world file ----

TEST(WorldFile, BallWorldReadsBackVoxelForVoxel) {
    // A ball of matter 3 with a solid core and a few voxels of other matters.
    Build([](int x, int y, int z) {
        // A line of cells along z gets a value unlike the ball's own, so any voxel that comes back
        // in the wrong place shows up.
        if (x == 70 && y == 64)
            return static_cast<voxel_t>(0x07D0);
        const voxel_t v = BallVoxel(x, y, z, 30, 3);
        // Cells the ball fills fully become wo_solidVoxel, which lets whole pages be written as
        // solid records.
        return WO_Density(v) == 255 ? wo_solidVoxel : v;
    });
    // Both kinds of page must exist, so that both record types are written and read.
    ASSERT_GT(WO_CountSolidPages(), 0);
    ASSERT_GT(WO_CountPagedPages(), 0);
    const Vo2 w = ReadVo2(WriteToMemory());
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.count, static_cast<uint32_t>(WO_CountSolidPages() + WO_CountPagedPages()));
    int mismatches = 0;
    // Only cells 1 to 125 on each axis are compared. The corner test below shows that cells at
    // coordinate 0 read back 0 whatever the page holds.
    for (int z = 1; z <= 125; z++)
        for (int y = 1; y <= 125; y++)
            for (int x = 1; x <= 125; x++)
                mismatches += w.voxels[(z * 128 + y) * 128 + x] != WO_GetVoxel(x, y, z);
    EXPECT_EQ(mismatches, 0);
}

TEST(WorldFile, EmptyAndSolidWorldsHaveTheirExactSizes) {
    Reset();
    std::vector<uint8_t> bytes = WriteToMemory();
    // An empty world is only the header, with a record count of 0.
    ASSERT_EQ(bytes.size(), 24u);
    const uint8_t header[24] = {0x01, 0x99, 0x1A, 0x67, 2, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(memcmp(bytes.data(), header, 24), 0);

    // Every cell of the grid is solid: 32 per axis, each a 4^3 block of the 128^3 world, so 32768
    // cells.
    for (int32_t &cell : wo_pageGrid)
        cell = WO_CELL_SOLID;
    bytes = WriteToMemory();
    // Each solid record is 16 bytes with no voxel data after it.
    EXPECT_EQ(bytes.size(), 24u + 32768u * 16u);
    const Vo2 w = ReadVo2(bytes);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.count, 32768u);
    // The last record's x field is 124, because the far corner comes last in z, y, x order.
    EXPECT_EQ(U32(bytes, 24 + 16 * 32767 + 4), 124u);
    // The grid is reset so that no later test finds it all solid.
    Reset();
}

TEST(WorldFile, PageInTheCornerCellIsWrittenByTheReadingRules) {
    Reset();
    page_t *p = WO_SpawnPage(0, 0, 0);
    for (voxel_t &v : p->voxels)
        v = 0x03C8;
    const Vo2 w = ReadVo2(WriteToMemory());
    ASSERT_TRUE(w.ok) << w.error;
    for (int i = 0; i < 64; i++) {
        const int x = i & 3, y = (i >> 2) & 3, z = i >> 4;
        // Voxels on the x = 0, y = 0 or z = 0 faces read back 0; only the others keep the page's
        // value. For example, i = 0 is (0, 0, 0) and expects 0, while i = 21 is (1, 1, 1) and
        // expects 0x03C8.
        EXPECT_EQ(w.voxels[(z * 128 + y) * 128 + x], x && y && z ? 0x03C8 : 0) << i;
    }
}

TEST(WorldFile, AFullDiskIsAFailure) {
    Build(Ball(20));
    // /dev/full opens, but every write to it fails for lack of space.
    FILE *f = fopen("/dev/full", "wb");
    if (!f)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(WO_WriteVO2(f));
    fclose(f);
}

// ---- the console ----


TEST_F(WorldConsole, VariablesAndCommandsAreRegisteredWithTheirDefaults) {
    // Each variable's default string and flags are compared exactly.
    const struct {
        const char *name, *value;
        uint32_t flags;
    } vars[] = {
        {"wo_printeye", "0", 0x804},       {"wo_printtrace", "0", 0x804},   {"wo_printRayTrace", "0", 0x804},
        {"wo_debug", "1000", 0x804},       {"wo_skippvs", "0", 0x804},      {"wo_skipovs", "0", 0x804},
        {"wo_skipfvs", "0", 0x804},        {"wo_debugtess", "0", 0x804},    {"wo_skipShadowOptimization", "0", 0x804},
        {"wo_traceAll", "0", 0x800},       {"wo_skipPvsOptimize", "0", 0x800},
        {"wo_uploadContinusely", "0", 0x800}, {"wo_printUpload", "0", 0x800}, {"wo_useUndo", "0", 0x400},
    };
    for (const auto &v : vars) {
        const cmdVar_t *var = Cmd_GetCVar(v.name);
        ASSERT_NE(var, nullptr) << v.name;
        EXPECT_STREQ(var->string, v.value) << v.name;
        EXPECT_EQ(var->flags, v.flags) << v.name;
    }
    for (const char *cmd : {"wo_stats", "wo_retess", "wo_dump", "wo_hashstats", "wo_upload", "wo_check", "wo_undo"}) {
        // A zeroed, writable buffer is passed rather than the literal, because Cmd_CompleteCmd
        // takes a char *.
        char line[CMD_MAX_COMPLETE + 8] = {};
        snprintf(line, sizeof line, "%s", cmd);
        EXPECT_TRUE(Cmd_CompleteCmd(line)) << cmd;
    }
}

// Extruded shadow-edge triangles over every page.
int ExtrudedShadowTriangles() {
    // Walks the circular page list from the dummy's next back round to the dummy. Shadow indexes
    // come in threes, and a triangle counts when its first index is WO_SHADOW_VERTEX.
    int n = 0;
    for (const page_t *p = wo_pageDummy.next; p != &wo_pageDummy; p = p->next)
        for (int k = 0; k < p->numShadowIndexes; k += 3)
            n += p->shadowIndexes[k] == WO_SHADOW_VERTEX;
    return n;
}

// A dedicated server runs no client, and the console then calls no callback of a
// client-only variable: the world must still obey every switch set at its console.
TEST_F(WorldConsole, SwitchesSetAtTheConsoleTakeEffectWithoutAClient) {
    // No client runs, as on a dedicated server.
    qbase.clientRunning = 0;
    // A block of matter off the origin: its faces towards the origin cast shadows.
    Build([](int x, int y, int z) {
        return x >= 80 && x < 90 && y >= 60 && y < 70 && z >= 60 && z < 70 ? wo_solidVoxel : wo_emptyVoxel;
    });
    TessAll();
    const int openEdges = ExtrudedShadowTriangles();
    Run("wo_skipShadowOptimization 1");
    TessAll();
    // With the optimization off, more edges must be extruded than with it on.
    EXPECT_GT(ExtrudedShadowTriangles(), openEdges) << "every edge extruded";
    Run("wo_skipShadowOptimization 0");
    TessAll();
    // Setting it back restores the exact count, so the switch is read at each tessellation.
    EXPECT_EQ(ExtrudedShadowTriangles(), openEdges);

    // A vertex far out makes the pool debug speak; only wo_debugtess runs it.
    const poolVertex_t far = {{400, 0, 0}, {}, {}, {}, {}, 0, -1};
    WO_AddVertexToPool(&far, 1, 1, 1, 0, 0, -1);
    WO_TessPageStageFinal();
    // With wo_debugtess at 0, the far vertex prints nothing.
    EXPECT_FALSE(Printed("WO_PoolDebug: max_d"));
    Run("wo_debugtess 1");
    WO_TessPageStageFinal();
    EXPECT_TRUE(Printed("WO_PoolDebug: max_d 400.00 @ "));

    // With a renderer: the round-robin chunk goes out, and its timing is printed.
    qbase.rendererRunning = 1;
    memset(wo_poolChunks, 0, sizeof(wo_poolChunks));
    WO_UploadPool();
    // Without wo_uploadContinusely, the upload prints nothing.
    EXPECT_FALSE(Printed("Uploaded"));
    Run("wo_uploadContinusely 1; wo_printUpload 1");
    WO_UploadPool();
    qbase.rendererRunning = 0;
    EXPECT_TRUE(Printed("Uploaded 1 chunks in "));
    // The switches are set back to 0 for the tests that follow.
    Run("wo_debugtess 0; wo_uploadContinusely 0; wo_printUpload 0");
}

TEST_F(WorldConsole, DumpAddsTheExtensionAndWritesTheFile) {
    Build(Ball(10));
    std::filesystem::create_directories(std::filesystem::path(dir) / "maps");
    // A name without an extension gets .vo2 added, while a name that has a dot is used as it
    // stands.
    Run("wo_dump maps/test");
    EXPECT_TRUE(Exists("maps/test.vo2"));
    EXPECT_TRUE(Printed("WO_DumpVO2: Dumped \"maps/test.vo2\" in msec "));
    Run("wo_dump a.b");
    EXPECT_TRUE(Exists("a.b"));
    EXPECT_FALSE(Exists("a.b.vo2"));

    // The list is cleared so that only the two usage lines are counted.
    g_printed.clear();
    Run("wo_dump");
    Run("wo_dump x y");
    // No argument and two arguments each print the usage once and write no file.
    EXPECT_EQ(g_printed, std::vector<std::string>(2, "USAGE: wo_dump <filename>"));
    EXPECT_FALSE(Exists("x.vo2"));

    // A directory cannot be opened for writing.
    std::filesystem::create_directories(std::filesystem::path(dir) / "taken.vo2");
    Run("wo_dump taken");
    EXPECT_TRUE(log->Has(ER_ERROR, "WO_DumpVO2: Could not open file \"taken.vo2\""));
    EXPECT_FALSE(WO_DumpVO2("maps"));
}

// A disk that fills up half-way leaves an error and no file, never a short one.
TEST_F(WorldConsole, DumpThatCannotBeWrittenWholeLeavesNoFile) {
    Build(Ball(20));
    bool ok;
    {
        // The block ends the SmallDisk before the checks below run.
        SmallDisk disk(4096);
        ASSERT_TRUE(disk.ok());
        ok = WO_DumpVO2("full.vo2");
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log->Has(ER_ERROR, "WO_DumpVO2: Could not write file \"full.vo2\""));
    EXPECT_FALSE(Exists("full.vo2"));
    EXPECT_FALSE(Printed("Dumped"));
}

TEST_F(WorldConsole, UndoRestoresTheCopyOfEveryLivePageOnlyWhenEnabled) {
    Build(Ball(10));
    for (page_t *p = wo_pageDummy.next; p != &wo_pageDummy; p = p->next) {
        // Each undo copy differs from its page in the 0x0100 bit, so a restore can be seen. The
        // dirty marks are cleared so that the undo must set them.
        for (int i = 0; i < 64; i++)
            p->undoVoxels[i] = static_cast<voxel_t>(p->voxels[i] ^ 0x0100);
        p->voxelDirty = p->surfaceDirty = 0;
    }
    // Called directly while wo_useUndo is still 0: it must refuse and change nothing.
    WO_Undo_f();
    EXPECT_TRUE(Printed("wo_useUndo must be 1 to use undo"));
    const page_t *first = wo_pageDummy.next;
    EXPECT_EQ(first->voxels[5] ^ 0x0100, first->undoVoxels[5]);
    EXPECT_FALSE(first->voxelDirty);

    Run("wo_useUndo 1");
    Run("wo_undo");
    for (const page_t *p = wo_pageDummy.next; p != &wo_pageDummy; p = p->next) {
        ASSERT_EQ(memcmp(p->voxels, p->undoVoxels, sizeof(p->voxels)), 0);
        ASSERT_TRUE(p->voxelDirty && p->surfaceDirty);
    }
    // The undo also asks for the checksum to be recomputed.
    EXPECT_TRUE(wo_recalcChecksum);
}

TEST_F(WorldConsole, RetessRebuildsEveryPageAndClearsTheDirtyMarks) {
    Build(Ball(12));
    TessAll();
    std::vector<int> before;
    // Surface counts are kept in list order, so the comparison below needs the list order to stay
    // the same.
    for (const page_t *p = wo_pageDummy.next; p != &wo_pageDummy; p = p->next)
        before.push_back(p->numSurfs);
    const int vertexes = WO_CountVertexesInPool();
    for (page_t *p = wo_pageDummy.next; p != &wo_pageDummy; p = p->next)
        WO_MakePageSurfaceDirty(p);
    Run("wo_retess");
    std::vector<int> after;
    for (const page_t *p = wo_pageDummy.next; p != &wo_pageDummy; p = p->next) {
        after.push_back(p->numSurfs);
        EXPECT_FALSE(p->surfaceDirty || p->normalDirty);
    }
    // Rebuilding gives the same surfaces and adds no vertexes to the pool.
    EXPECT_EQ(after, before);
    EXPECT_EQ(WO_CountVertexesInPool(), vertexes);
    EXPECT_EQ(wo_dirtySurfaceOrNormalCount, 0);
    EXPECT_TRUE(Printed("Retesselation in "));
}

TEST_F(WorldConsole, StatsCountTheCells) {
    Build(Ball(20));
    TessAll();
    Run("wo_stats");
    // Exactly 16 lines; the indexes below rely on their order.
    ASSERT_EQ(g_printed.size(), 16u);
    char line[256];
    // Builds the expected start of the paged-pages line; rfind(line, 0) == 0 checks that the
    // printed line starts with it.
    snprintf(line, sizeof line, "    \xA4" "08%8d\xA4" "00 paged pages of \xA4" "08%d\xA4" "00 (", WO_CountPagedPages(),
             32768);
    EXPECT_EQ(g_printed[2].rfind(line, 0), 0u) << g_printed[2];
    snprintf(line, sizeof line, "    \xA4" "08%8d\xA4" "00 vertexes in pool", WO_CountVertexesInPool());
    EXPECT_EQ(g_printed[5], line);
    EXPECT_EQ(g_printed[15], "    \xA4" "08       0\xA4" "00 Max Sides (800)");
}

TEST_F(WorldConsole, PrintPageNamesTheEyesCell) {
    Build(Ball(20));
    TessAll();
    // One eye for each of the four answers checked below.
    const vec3_t outside = {0, 60, 0}, solid = {0, 0, 0}, empty = {0, 40, 0}, paged = {0, 19.5f, 0};
    WO_PrintPage(solid);
    EXPECT_TRUE(g_printed.empty()) << "silent while wo_printeye is 0";
    Run("wo_printeye 1");
    for (const float *eye : {outside, solid, empty, paged})
        WO_PrintPage(eye);
    ASSERT_EQ(g_printed.size(), 4u);
    EXPECT_EQ(g_printed[0], "Eye outside world");
    EXPECT_EQ(g_printed[1], "16912 wm:  0 ws:255 P(16 16 16) SOLID");
    EXPECT_EQ(g_printed[2], "(0.0 40.0 0.0) wm:  0 ws:  0 P(16 28 16) EMPTY");
    // Only the start and the cell of the paged line are fixed; the rest varies with the
    // tessellation.
    EXPECT_EQ(g_printed[3].rfind("(0.0 19.5 0.0) wm:0 ws:", 0), 0u) << g_printed[3];
    EXPECT_NE(g_printed[3].find(" 16-22-16 PAGED surfs: "), std::string::npos) << g_printed[3];
}

// Ten calls print once, wherever the count of calls stands.  A match of many hours
// passes 2^31 checks: the counters go on past it with the right figure.
TEST_F(WorldConsole, TraceCountersPrintEveryTenthCallAndCountPastThirtyTwoBits) {
    Run("wo_printtrace 1");
    Build(Ball(10));
    TessAll();
    const vec3_t a = {0, 30, 0}, b = {0, -30, 0};
    trace_t tr;
    // Each round makes one ray trace and one point trace (a to a); of the ten calls to
    // WO_PrintTrace, only one prints.
    for (int n = 0; n < 10; n++) {
        WO_RayTrace(&tr, a, b);
        WO_RayTrace(&tr, a, a);
        WO_PrintTrace();
    }
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0].rfind("RayTrace:   1 VolumeTrace:   0 PointClips:   1 VoxelChecks: ", 0), 0u)
        << g_printed[0];

    g_printed.clear();
    // Counters are zeroed to measure the voxel checks of a single round.
    wo_traceCounts = {};
    WO_RayTrace(&tr, a, b);
    WO_RayTrace(&tr, a, a);
    const uint64_t checksPerRound = wo_traceCounts.voxelChecks;
    ASSERT_GT(checksPerRound, 0u);
    constexpr uint64_t old = INT32_MAX;  // the counters' limit when they were int
    for (int n = 0; n < 10; n++) {
        // Each round starts every counter at 2147483647. One ray and one point clip take RayTrace
        // and PointClips to 2147483648, VolumeTrace stays put, and VoxelChecks reaches old +
        // checksPerRound.
        wo_traceCounts = {old, old, old, old};
        WO_RayTrace(&tr, a, b);
        WO_RayTrace(&tr, a, a);
        WO_PrintTrace();
    }
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], "RayTrace:2147483648 VolumeTrace:2147483647 PointClips:2147483648 VoxelChecks: " +
                                std::to_string(old + checksPerRound));
}

// ---- materials and altitude ----

TEST(WorldAltitude, ValuesAreClampedAndAMissingBoxIsZero) {
    // Core is clamped to 2..100 and space to 4..99999, and NaN gives their minimums. The box's y
    // is copied, and a null box gives 0. For example, {500, 1} gives 100 and 4.
    const float box[3] = {1, 2, 3};
    const struct {
        float core, space;
        const float *box;
        float wantCore, wantSpace, wantBoxY;
    } cases[] = {
        {1, 200000, nullptr, 2, 99999, 0},
        {50, 500, box, 50, 500, 2},
        {500, 1, box, 100, 4, 2},
        {NAN, NAN, nullptr, 2, 4, 0},
    };
    for (const auto &c : cases) {
        WO_SetWorldAltitude(c.core, c.space, c.box, 1);
        EXPECT_EQ(wo_worldCore, c.wantCore) << c.core;
        EXPECT_EQ(wo_worldSpace, c.wantSpace) << c.space;
        EXPECT_EQ(wo_spaceBox[1], c.wantBoxY) << c.core;
        EXPECT_EQ(wo_lg, 1);
    }
    // Sets fixed values afterwards, so later tests do not see the last case's values.
    WO_SetWorldAltitude(4, 80, nullptr, 0);
}

TEST(WorldMaterials, UploadCopiesAll256PackedRecords) {
    std::vector<uint8_t> records(256 * 36);
    // i * 7 makes neighbouring bytes differ, so a shifted or short copy fails the compare.
    for (size_t i = 0; i < records.size(); i++)
        records[i] = static_cast<uint8_t>(i * 7);
    WO_UploadWorldMaterials(records.data());
    EXPECT_EQ(memcmp(wo_wms, records.data(), records.size()), 0);
    worldMatter_t last;
    memcpy(&last, records.data() + 255 * 36, 36);
    // The last 36-byte record must land in wo_wms[255], with its 12 bytes of baseColor in the same
    // place.
    EXPECT_EQ(memcmp(&wo_wms[255].baseColor, &last.baseColor, 12), 0);
    // The default matters are put back for later tests.
    DefaultMatters();
}

}  // namespace
