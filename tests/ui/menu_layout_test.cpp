// Where a menu screen's 640 x 480 design lies in a larger window (a real
// 800 x 600 back buffer under Xvfb): centred across and from the top, as
// the screens are drawn; the join screen's wheel areas lie there too.
// Skipped where no display server runs.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/GLDisplay.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"

namespace {

constexpr int kW = 800, kH = 600;

class CTestScreen : public IInterfaceScreen {
public:
    CE3DSurface* BackSurface() override { return screen ? screen->m_backBuffer : nullptr; }
    void ClearScreen() override {}
    void Redraw() override {}
    CE3DFont* GetFont(const char*, int, int, int, int, int) override { return nullptr; }
    CE3DScreen* Screen() override { return screen; }
    CE3DViewport* Viewport() override { return nullptr; }
    CE3DScreen* screen = nullptr;
};

class MenuLayout : public TTestGLPictures<kW, kH> {
protected:
    void SetUp() override {
        if (!screen) TEST_END_WITHOUT_GL();
        role.screen = screen;
        SInterfaceRoles roles;
        roles.screen = &role;
        ui = std::make_unique<CInterface>(roles);
    }
    CTestScreen role;
    std::unique_ptr<CInterface> ui;
};

}  // namespace

// The menu screens are drawn 80 pixels in from the left and from the top;
// the wheel areas of the join screen (the server list, the players, the
// channels, the filters, the chat) are found there, not 60 pixels lower.
TEST_F(MenuLayout, TheJoinScreensWheelAreasLieWhereTheScreenIsDrawn) {
    ASSERT_EQ(ui->Surface()->m_width, kW);
    EXPECT_EQ(CScreens::MenuOffsetX(kW), 80);
    EXPECT_EQ(CScreens::MenuOffsetX(640), 0);
    const struct {
        int x, y, area;
    } cases[] = {
        {80 + 20, 40, 1},   {80 + 434, 162, 1}, {80 + 19, 41, 0},   {80 + 468, 48, 2},  {80 + 596, 218, 3},
        {80 + 392, 464, 4}, {80 + 200, 300, 5}, {80 + 200, 437, 0}, {80 + 100, 500, 0}, {20, 100, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui->Screens().HitTestJoinAreas(c.x, c.y), c.area) << c.x << ", " << c.y;
}
