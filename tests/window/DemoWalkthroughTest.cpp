// The README's walk-through of the main job on the demo data: the scene as the demo-data tool makes
// it, converted as scripts/run converts it, worked through in the real window with the README's
// figures.
#include "WindowFixture.h"

#include "DemoScene.h"
#include "Readers.h"
#include "engine/PointCloud.h"

#include <cstdio>

namespace {

// The figures the README gives.
constexpr double kStationX = 1043.250, kStationY = 2046.800, kStationZ = 302.350;
constexpr double kYawDegrees = 3.7;
constexpr int kYawPresses = 2;
constexpr double kMaxRms = 0.12;
constexpr double kMinThreshold = 0.08, kMaxThreshold = 0.4;

// The lowest fifth of the classes: "below" and the first 52 of the 256 gradient steps, that is every
// distance under the minimum plus a fifth of the way to the maximum. Above it: the rest of the
// gradient and "above". Outside the grid and no match belong to neither.
bool inLowestFifth(int32_t cls)
{
    return cls == 256 || (cls >= 0 && cls < 52);
}

bool aboveLowestFifth(int32_t cls)
{
    return cls == 257 || (cls >= 52 && cls < 256);
}

void convert(const QString& path)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    pontrel::convertTxt(path.toLocal8Bit().constData(), 0, 0, 0, out, out);
    std::fclose(out);
}

} // namespace

TEST_F(WindowTest, DemoWalkthroughFindsTheYawAndShowsEachChangeAboveTheUnchangedGround)
{
    ASSERT_EQ(demodata::station.x, kStationX);
    ASSERT_EQ(demodata::station.y, kStationY);
    ASSERT_EQ(demodata::station.z, kStationZ);
    ASSERT_EQ(demodata::station.yawDegrees, kYawDegrees);
    const demodata::Demo demo = demodata::makeDemo();
    ASSERT_TRUE(demodata::writePoints(path("base.txt").toStdString(), demo.base));
    ASSERT_TRUE(demodata::writePoints(path("scan.txt").toStdString(), demo.scan));
    convert(path("base.txt"));
    convert(path("scan.txt"));

    loadBase(path("base.bov"));
    loadScan(path("scan.bov"));
    ASSERT_NE(window->placedScan(), nullptr);
    ASSERT_EQ(size_t(window->placedScan()->numPoints), demo.scan.size());

    // The station's survey coordinates as they are: the window takes the base's offset off itself.
    ui->dblSB_X->setValue(kStationX);
    ui->dblSB_Y->setValue(kStationY);
    ui->dblSB_Z->setValue(kStationZ);
    testing::internal::CaptureStdout();
    for (int press = 0; press < kYawPresses; ++press)
        this->press(ui->cmdautocorrectyaw);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(ui->dblSB_Yaw->value(), kYawDegrees, 0.01);
    ASSERT_EQ(messages.size(), size_t(kYawPresses));
    const QString rms = messages.back().text;
    ASSERT_TRUE(rms.startsWith(QLatin1String("RMS Value = "))) << rms.toStdString();
    EXPECT_LT(rms.mid(12).toDouble(), kMaxRms) << rms.toStdString();

    ui->dblSB_minThresh->setValue(kMinThreshold);
    ui->dblSB_maxThresh->setValue(kMaxThreshold);
    testing::internal::CaptureStdout();
    press(ui->cmd_compare);
    testing::internal::GetCapturedStdout();
    const std::vector<int32_t>& cls = window->placedScan()->cls;
    ASSERT_EQ(cls.size(), demo.scan.size());

    std::vector<bool> changed(cls.size(), false);
    ASSERT_EQ(demo.changes.size(), 4u);
    for (const demodata::Change& change : demo.changes) {
        size_t above = 0;
        for (size_t i = change.first; i < change.end; ++i) {
            changed[i] = true;
            above += aboveLowestFifth(cls[i]);
        }
        const double share = double(above) / double(change.end - change.first);
        EXPECT_GE(share, 0.8) << change.name;
    }
    size_t unchanged = 0, low = 0;
    for (size_t i = 0; i < cls.size(); ++i)
        if (!changed[i]) {
            ++unchanged;
            low += inLowestFifth(cls[i]);
        }
    EXPECT_GE(double(low) / double(unchanged), 0.9);
}
