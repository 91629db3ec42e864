// The fixture of the object tests: a world test host with the demo
// templates made in it, and a maker of objects of them.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/WorldTestHost.h"

class DemoWorldTest : public ::testing::Test {
protected:
    DemoWorldTest() : t(host) {}
    CGameScene& scene() { return *host.scene; }
    CTessarakObject* Make(CTessarakObjectTemplate* tmpl, int32_t id, CPlayer* owner = nullptr) {
        return host.Make(tmpl, id, owner);
    }

    CWorldTestHost host;
    SDemoTemplates t;
    CUnitTemplate* tank = t.tank;
    CTessarakObjectTemplate* rock = t.rock;
};
