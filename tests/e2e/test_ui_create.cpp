// The interface's create-server screen in the test build with the headless renderer:
// its world list comes from the world scripts the installation holds as plain files.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"

namespace {

using e2e::CopyData;
using e2e::Engine;
using e2e::TempDir;

// What the client's last frame wrote, one text per line, colours stripped; a text
// drawn twice in a row (with its shadow) counts once.
std::vector<std::string> ShownLines(Engine &client) {
    static int reads;
    const size_t from = client.output().size();
    client.send("re_text\n");
    const std::string word = "create_read_" + std::to_string(++reads);
    client.send(word + "\n");
    client.waitFor("Unknown command \"" + word + "\"", 20);
    std::istringstream text(e2e::Plain(client.output().substr(from)));
    std::vector<std::string> lines;
    const std::string prefix = "re_text: ";
    for (std::string line; std::getline(text, line);) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        line.erase(0, prefix.size());
        const size_t half = line.size() / 2;
        if (line.size() % 2 == 0 && line.compare(0, half, line, half, half) == 0) line.resize(half);
        lines.push_back(line);
    }
    return lines;
}

size_t Count(const std::vector<std::string> &lines, const std::string &line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The shipped installation holds its four worlds as plain files under game/c_maps and
// no pack: the screen lists all four by name.  "Forge" is a rules box's label too.
TEST(UiCreate, TheScreenListsTheFourShippedWorlds) {
    TempDir dir;
    CopyData(dir);
    Engine client(dir.path(),
                  {"+set", "client", "1", "+set", "cg_skipIntro", "1", "+set", "con_skipConsole", "1"},
                  "engine_headless");
    ASSERT_TRUE(client.waitFor("CL_Init: Starting up client done")) << client.output();
    client.send("con_toggle\n");  // up, and it stays up
    std::vector<std::string> shown;
    bool listed = false;
    for (const e2e::Deadline deadline(30); !deadline.passed() && !listed;) {
        shown = ShownLines(client);
        if (Count(shown, "CREATE") > 0 && Count(shown, "Map Name") == 0) {
            // The title screen: its CREATE button (the virtual screen is 640 x 480, the
            // headless one twice that each way).
            client.send("in_mouse 460 80;in_key_down 200;in_key_up 200\n");
        }
        listed = Count(shown, "Map Name") == 1 && Count(shown, "Arena") == 1 && Count(shown, "Forge") == 2 &&
                 Count(shown, "Planet") == 1 && Count(shown, "Ridge") == 1;
        if (!listed) client.waitFor("\x01", 0.25);  // never printed: only waits
    }
    std::string text;
    for (const std::string &line : shown) text += line + "\n";
    EXPECT_TRUE(listed) << text << client.output();
    client.send("quit\n");
    EXPECT_EQ(client.finish(), 0) << client.output();
}

}  // namespace
