// Pack files: loading them, their entries, and the console commands that list them.
#include "base/files.h"

#include <cstring>

#include "base/base.h"
#include "base/cmd.h"
#include "base/files_local.h"
#include "common/com_hash.h"
#include "common/com_string.h"

// Local file record of a pack (little-endian).
constexpr uint32_t PACK_LOCAL_MAGIC = 0x04034B50;
constexpr uint32_t PACK_CENTRAL_MAGIC = 0x02014B50;
constexpr int PACK_LOCAL_HEADER = 26;  // fields after the signature
// Stored entries need nothing beyond version 2.0, which common archivers write.
constexpr int PACK_MAX_VERSION = 20;

static void FS_FreePack(fsPack_t *pack) {
    while (pack->entries) {
        fsPackFile_t *next = pack->entries->next;
        Com_free(pack->entries);
        pack->entries = next;
    }
    Com_free(pack);
}

void FS_FreePacks() {
    while (fs.packs) {
        fsPack_t *next = fs.packs->next;
        FS_FreePack(fs.packs);
        fs.packs = next;
    }
    fs.packCount = 0;
}

// ---- pack loader ----

// Reads exactly n bytes at the current position.
static bool FS_ReadExact(FILE *f, void *out, size_t n) { return fread(out, 1, n, f) == n; }

static uint32_t FS_GrabU32(const byte **cursor) { return static_cast<uint32_t>(Com_GrabLittleLong(cursor)); }
static uint16_t FS_GrabU16(const byte **cursor) { return static_cast<uint16_t>(Com_GrabLittleShort(cursor)); }

// Reads the local file records of an open pack into its entry list.  Every size and
// offset is checked against the file's real size before it is used.  On failure
// why names the fault, and the entries read so far stay on the list for the caller
// to free.
static bool FS_ReadPackRecords(FILE *f, fsPack_t *pack, char *why, int whySize) {
    uint64_t pos = 0;
    const uint64_t fileSize = pack->fileSize;
    for (;;) {
        byte magic[4];
        if (fileSize - pos < sizeof magic || !FS_ReadExact(f, magic, sizeof magic)) {
            snprintf(why, static_cast<size_t>(whySize), "cut short at byte %llu",
                     static_cast<unsigned long long>(pos));
            return false;
        }
        pos += sizeof magic;
        const byte *cursor = magic;
        const uint32_t signature = FS_GrabU32(&cursor);
        if (signature == PACK_CENTRAL_MAGIC) return true;
        if (signature != PACK_LOCAL_MAGIC) {
            snprintf(why, static_cast<size_t>(whySize), "magic");
            return false;
        }

        byte h[PACK_LOCAL_HEADER];
        if (fileSize - pos < sizeof h || !FS_ReadExact(f, h, sizeof h)) {
            snprintf(why, static_cast<size_t>(whySize), "header cut short at byte %llu",
                     static_cast<unsigned long long>(pos));
            return false;
        }
        pos += sizeof h;
        cursor = h;
        const uint16_t version = FS_GrabU16(&cursor);
        const uint16_t flags = FS_GrabU16(&cursor);
        const uint16_t method = FS_GrabU16(&cursor);
        FS_GrabU32(&cursor);  // modification time and date
        const uint32_t crc = FS_GrabU32(&cursor);
        const uint32_t packedSize = FS_GrabU32(&cursor);
        const uint32_t size = FS_GrabU32(&cursor);
        const uint16_t nameLength = FS_GrabU16(&cursor);
        const uint16_t extraLength = FS_GrabU16(&cursor);

        if (nameLength > FS_MAX_ENTRY_NAME) {
            snprintf(why, static_cast<size_t>(whySize), "name too long: %d characters, at most %d",
                     nameLength, FS_MAX_ENTRY_NAME);
            return false;
        }
        char name[FS_MAX_PATH] = {};
        if (fileSize - pos < nameLength || !FS_ReadExact(f, name, nameLength)) {
            snprintf(why, static_cast<size_t>(whySize), "name cut short at byte %llu",
                     static_cast<unsigned long long>(pos));
            return false;
        }
        pos += nameLength;

        // The refusal says what the archiver wrote, so that whoever made the pack
        // knows which switch to change.
        char fault[48] = {};
        // A name cut at a zero byte would answer for another entry ("evil.cfg\0x"
        // served as "evil.cfg"), and an empty one for none.
        if (nameLength == 0)
            snprintf(fault, sizeof fault, "empty name");
        else if (memchr(name, 0, nameLength))
            snprintf(fault, sizeof fault, "zero byte in the name");
        else if (method != 0)
            snprintf(fault, sizeof fault, "compressed entry");
        else if (extraLength != 0)
            snprintf(fault, sizeof fault, "extra field");
        else if (flags != 0)
            snprintf(fault, sizeof fault, "flags 0x%04X set", flags);
        else if (version > PACK_MAX_VERSION)
            snprintf(fault, sizeof fault, "version %d.%d too new", version / 10, version % 10);
        else if (packedSize != size)
            snprintf(fault, sizeof fault, "stored and real sizes differ");
        else if (size > INT32_MAX)
            snprintf(fault, sizeof fault, "entry larger than 2 GB");
        else if (fileSize - pos < size)
            snprintf(fault, sizeof fault, "data past the end of the file");
        if (fault[0]) {
            snprintf(why, static_cast<size_t>(whySize), "%s \"%s\"", fault, name);
            return false;
        }
        if (size == 0) continue;  // a directory or an empty file

        fsPackFile_t *entry = static_cast<fsPackFile_t *>(Com_malloc(sizeof(fsPackFile_t)));
        if (!entry) {
            snprintf(why, static_cast<size_t>(whySize), "out of memory");
            return false;
        }
        *entry = fsPackFile_t{};
        memcpy(entry->name, name, sizeof entry->name);
        entry->nameHash = Com_GetNoobHash(entry->name);
        entry->dataOffset = static_cast<uint32_t>(pos);
        entry->size = size;
        entry->crc = crc;
        entry->pack = pack;
        entry->next = pack->entries;
        pack->entries = entry;
        pack->checksum ^= crc;
        pack->entryCount++;

        pos += size;
        if (fseek(f, static_cast<long>(pos), SEEK_SET) != 0) {
            snprintf(why, static_cast<size_t>(whySize), "seek failed at byte %llu",
                     static_cast<unsigned long long>(pos));
            return false;
        }
    }
}

// Loads one pack, relative to the working directory; a refused pack leaves no trace.
static bool FS_LoadPack(const char *path) {
    FILE *f = FS_OpenDisk(path, "rb");
    if (!f) {
        Com_Error(ER_ERROR, "FS_LoadPack: Could not load pack \"%s\" (%s)", path, strerror(errno));
        return false;
    }
    char why[FS_MAX_PATH + 64] = {};
    fsPack_t *pack = static_cast<fsPack_t *>(Com_malloc(sizeof(fsPack_t)));
    if (!pack) {
        fclose(f);
        return false;
    }
    *pack = fsPack_t{};
    Com_strncpyz(pack->path, path, sizeof pack->path);
    bool ok = true;
    {
        fseek(f, 0, SEEK_END);
        const long size = ftell(f);
        fseek(f, 0, SEEK_SET);
        // Offsets in the records are 32-bit: a larger file cannot be a valid pack.
        ok = size >= 0 && static_cast<unsigned long>(size) <= UINT32_MAX;
        if (!ok) snprintf(why, sizeof why, "larger than 4 GB");
        pack->fileSize = static_cast<uint32_t>(size);
    }
    if (ok) ok = FS_ReadPackRecords(f, pack, why, sizeof why);
    fclose(f);

    if (!ok) {
        Com_Error(ER_ERROR, "FS_LoadPack2: %s corrupt file (%s)", path, why);
        Com_Error(ER_ERROR, "FS_LoadPack: Could not load pack \"%s\"", path);
        FS_FreePack(pack);
        return false;
    }
    pack->next = fs.packs;
    fs.packs = pack;
    fs.packCount++;
    Com_Printf("Loaded \"" FS_C8 "%s" FS_C0 "\" (cs: " FS_C8 "%08X" FS_C0 ") (" FS_C8 "%d" FS_C0
               " files)",
               pack->path, pack->checksum, pack->entryCount);
    qbase.packChecksum ^= pack->checksum;
    return true;
}

static bool FS_IsPackLoaded(const char *path) {
    for (const fsPack_t *pack = fs.packs; pack; pack = pack->next)
        if (Com_strcmp(pack->path, path) == 0) return true;
    return false;
}

uint8_t FS_LoadPackBatch(const char *name) {
    if (!fs.initialised) {
        Com_Error(ER_FATAL, "FS_LoadPack: File system must be initialized before FS_LoadPack is used");
        return 0;
    }
    const uint32_t start = Base_Time();
    int loaded = 0;
    bool all = true;
    for (int i = 0; i < FS_PACK_BATCH; i++) {
        char path[FS_MAX_PATH];
        const int n = i == 0 ? snprintf(path, sizeof path, "%s.pack", name)
                             : snprintf(path, sizeof path, "%s%d.pack", name, i);
        if (n >= static_cast<int>(sizeof path)) {
            Com_Error(ER_ERROR, "FS_LoadPack: pack name \"%s\" too long", name);
            return 0;
        }
        if (!FS_ReadFile2(path, nullptr, 0, FS_ANYWHERE)) continue;
        // Loading a pack twice would cancel its checksum out of the engine's.
        if (FS_IsPackLoaded(path)) continue;
        if (FS_LoadPack(path))
            loaded++;
        else
            all = false;
    }
    Com_Printf("Loaded " FS_C8 "%d" FS_C0 " packs in " FS_C8 "%d" FS_C0 " ms", loaded,
               static_cast<int>(Base_Time() - start));
    return all ? 1 : 0;
}

// ---- console commands ----

void FS_PackList_f() {
    Com_Printf("............. Pack Stack .............");
    for (const fsPack_t *pack = fs.packs; pack; pack = pack->next)
        Com_Printf("    \"" FS_C8 "%s" FS_C0 "\" files: " FS_C8 "%d" FS_C0 " size: " FS_C8 "%d" FS_C0
                   " kB",
                   pack->path, pack->entryCount, static_cast<int>(pack->fileSize / 1000));
    Com_Printf("............. %d Packs Loaded .............", fs.packCount);
}

void FS_PackInfo_f() {
    if (Cmd_Argc() != 2) {
        Com_Printf("USAGE: packinfo <pack name>");
        return;
    }
    const char *word = Cmd_Argv(1);
    for (const fsPack_t *pack = fs.packs; pack; pack = pack->next) {
        if (!strstr(pack->path, word)) continue;
        Com_Printf("............. %s .............", pack->path);
        for (const fsPackFile_t *entry = pack->entries; entry; entry = entry->next)
            Com_Printf("    %s \"" FS_C8 "%s" FS_C0 "\" size: " FS_C8 "%d" FS_C0 " kB",
                       entry->opened ? "  " : "UT", entry->name,
                       static_cast<int>(entry->size / 1000));
        Com_Printf("............. %d files .............", pack->entryCount);
        return;
    }
    Com_Error(ER_ERROR, "Could not find pack \"%s\"", word);
}
