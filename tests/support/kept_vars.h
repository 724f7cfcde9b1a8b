// Variable records a test changes, put back as they were when it began: the engine's
// own records (base_timeStamp, ...) are globals that every later test of the program
// reads, whatever suite it belongs to.
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "game/g_public.h"

namespace hm_test {

// Keeps each record's state when made and puts it back when it goes: its value, its
// default, its flags and its callback.  Its name and its links in the variable list stay
// as they are then (a Cmd_Startup in between builds the list anew): the record is found
// under the name the list has it by.  A fixture holds one as a
// member, so that it is made before SetUp and goes after TearDown.
class KeptVars {
public:
    KeptVars(std::initializer_list<cmdVar_t *> vars) {
        for (cmdVar_t *v : vars) kept_.push_back({v, *v});
    }
    ~KeptVars() {
        for (const kept_t &k : kept_) {
            cmdVar_t back = k.was;
            memcpy(back.name, k.var->name, sizeof back.name);
            back.next = k.var->next;
            back.hashNext = k.var->hashNext;
            *k.var = back;
        }
    }
    KeptVars(const KeptVars &) = delete;
    KeptVars &operator=(const KeptVars &) = delete;

private:
    struct kept_t {
        cmdVar_t *var;
        cmdVar_t was;
    };
    std::vector<kept_t> kept_;
};

}  // namespace hm_test
