// The player body pose on the kit's humanoid: every arm pose of both arms and the Part's edge
// cases against python3 evaluating the formulas in doubles, and the cases with exact values.
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/player_body_pose.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/kit/kit_entity_models.h"

namespace drovik {
namespace {

// The kit humanoid as the client reads it.
ModelPartTree humanoid() {
    // The model goes through the same file format and loader as in the client, so the tests start
    // from parsed part poses. A failed load is reported with EXPECT and gives back an empty tree,
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    testing::EntityTempDir dir;
    kit::writeEntityModels(dir.path(), {{"zuriredev:player#main", kit::entityModelJson(kit::kitHumanoid(false))}});
    std::string error;
    std::optional<ModelPartTree> tree = loadEntityModel(dir.path(), "zuriredev:player#main", error);
    EXPECT_TRUE(tree) << error;
    return tree ? *tree : ModelPartTree{};
}

// Builds one line of JSON for the Python oracle: the pose fields first, then each direct child of
// the root with its translation and rotation as six numbers. The part poses are taken as they
// stand in the tree, so it has to be called before posePlayerBody changes them.
std::string poseJson(const PlayerBodyPose& p, const ModelPartTree& tree) {
    char text[1024];
    // Nine significant digits are enough to bring a float back exactly, so both sides start from
    // the same inputs. The age is narrowed to float before printing, which makes the oracle use
    // the rounded value too.
    std::snprintf(text, sizeof text,
                  "{\"headYaw\":%.9g,\"headPitch\":%.9g,\"limbSwing\":%.9g,\"limbSwingAmount\":%.9g,"
                  "\"attackTime\":%.9g,\"crouching\":%s,\"age\":%.17g,\"swimAmount\":%.9g,\"visuallySwimming\":%s,"
                  "\"rightArmPose\":%d,\"leftArmPose\":%d,\"useTicks\":%.9g,\"chargeTicks\":%.9g,\"leftHanded\":%s,"
                  "\"swingOffHand\":%s,\"riding\":%s,\"fallFlying\":%s,\"limbDivisor\":%.9g,\"parts\":{",
                  double(p.headYaw), double(p.headPitch), double(p.limbSwing), double(p.limbSwingAmount),
                  double(p.attackTime), p.crouching ? "true" : "false", double(float(p.age)), double(p.swimAmount),
                  p.visuallySwimming ? "true" : "false", int(p.rightArmPose), int(p.leftArmPose), double(p.useTicks),
                  double(p.chargeTicks), p.leftHanded ? "true" : "false", p.swingOffHand ? "true" : "false",
                  p.riding ? "true" : "false", p.fallFlying ? "true" : "false", double(p.limbDivisor));
    // The buffer is copied out here because the loop below reuses it for each part.
    std::string out = text;
    bool first = true;
    for (const ModelPartTree& c : tree.children) {
        const PartPose& q = c.pose;
        std::snprintf(text, sizeof text, "%s\"%s\":[%.9g,%.9g,%.9g,%.9g,%.9g,%.9g]", first ? "" : ",", c.name.c_str(),
                      double(q.translation[0]), double(q.translation[1]), double(q.translation[2]),
                      double(q.rotation[0]), double(q.rotation[1]), double(q.rotation[2]));
        out += text;
        first = false;
    }
    return out + "}}";
}

// One pose to compare with the oracle. The setter works on a default PlayerBodyPose, so a case
// names just the fields it changes, and its name shows up in failure messages.
struct PoseCase {
    std::string name;
    std::function<void(PlayerBodyPose&)> set;
    std::vector<std::string> drop{};  // parts taken out of the model first
};

// Runs in two passes. The first poses each case in C++ and collects its input line, then one
// Python process answers the whole batch, and the second pass pairs answers with cases by line
// order.
TEST(PlayerBodyPose, AgreesWithPythonOnEveryArmPoseAndTheEdgeCases) {
    std::vector<PoseCase> cases;
    // Gives the head, the walk and the age non-zero values, so terms multiplied by them cannot
    // vanish unnoticed. The cases that skip it keep the defaults for those fields.
    auto looking = [](PlayerBodyPose& p) {
        p.headYaw = 20, p.headPitch = -15, p.limbSwing = 3.5f, p.limbSwingAmount = 0.6f, p.age = 123.25;
    };
    // Makes 22 cases, eleven pose numbers for each arm. The setters run after these loops have
    // ended, so arm and right must be captured by copy; the later cases capture by reference just
    // for looking, which lives as long as the test.
    for (int arm = 0; arm <= 10; ++arm)
        for (bool right : {true, false})
            cases.push_back({std::string(right ? "right " : "left ") + std::to_string(arm), [=](PlayerBodyPose& p) {
                                 looking(p);
                                 p.crouching = arm == 5;  // the spyglass's crouch term
                                 p.useTicks = 10;
                                 (right ? p.rightArmPose : p.leftArmPose) = ArmPose(arm);
                             }});
    cases.push_back({"right bow, left item", [&](PlayerBodyPose& p) {
                         looking(p);
                         p.rightArmPose = ArmPose::Bow, p.leftArmPose = ArmPose::Item;
                     }});
    cases.push_back({"left crossbow charge, right item", [&](PlayerBodyPose& p) {
                         looking(p);
                         p.leftArmPose = ArmPose::CrossbowCharge, p.rightArmPose = ArmPose::Item, p.useTicks = 12.5f;
                     }});
    // A charge time of zero is the edge here: a NaN in our result would fail the EXPECT_NEAR
    // comparison.
    cases.push_back({"charge without charge ticks", [&](PlayerBodyPose& p) {
                         p.rightArmPose = ArmPose::CrossbowCharge, p.chargeTicks = 0;
                     }});
    cases.push_back({"attack 0.25, right-handed", [&](PlayerBodyPose& p) { p.attackTime = 0.25f; }});
    // This case and the next share the attack time and the left-handedness but differ in
    // swingOffHand, so both flags have to be taken into account when the swinging arm is chosen.
    cases.push_back({"attack 0.6 left-handed with the off hand", [&](PlayerBodyPose& p) {
                         looking(p);
                         p.attackTime = 0.6f, p.leftHanded = true, p.swingOffHand = true;
                     }});
    cases.push_back({"attack 0.6 left-handed main hand", [&](PlayerBodyPose& p) {
                         p.attackTime = 0.6f, p.leftHanded = true;
                     }});
    cases.push_back({"crouching and riding", [&](PlayerBodyPose& p) {
                         looking(p);
                         p.crouching = true, p.riding = true;
                     }});
    cases.push_back({"gliding with a divisor", [&](PlayerBodyPose& p) {
                         looking(p);
                         p.fallFlying = true, p.limbDivisor = 3;
                     }});
    // One swing is negative. C++'s fmod and Python's % give different signs there, so any wrapping
    // of the swing has to be written to agree on both sides.
    for (float swing : {30.0f, 17.0f, 24.5f, -5.0f})
        cases.push_back({"swimming at " + std::to_string(swing), [=](PlayerBodyPose& p) {
                             p.limbSwing = swing, p.limbSwingAmount = 0.4f, p.swimAmount = 0.7f;
                             p.visuallySwimming = true, p.headPitch = 30;
                         }});
    cases.push_back({"swimming while attacking", [&](PlayerBodyPose& p) {
                         p.limbSwing = 18, p.swimAmount = 1, p.visuallySwimming = true, p.attackTime = 0.3f;
                     }});
    cases.push_back({"no head", [&](PlayerBodyPose& p) {
                         looking(p);
                         p.rightArmPose = ArmPose::Bow, p.attackTime = 0.4f;
                     },
                     {"head"}});
    cases.push_back({"no right leg", [&](PlayerBodyPose& p) {
                         looking(p);
                         p.crouching = true, p.attackTime = 0.5f;
                     },
                     {"right_leg"}});

    std::string input;
    std::vector<ModelPartTree> posed;
    const ModelPartTree model = humanoid();
    for (const PoseCase& c : cases) {
        // Each case gets its own copy, since posePlayerBody changes the tree in place and poses
        // would otherwise build up from case to case.
        ModelPartTree tree = model;
        // Dropped parts go before the JSON is written, so the oracle sees the same incomplete
        // model and the comparison below does not look for them.
        for (const std::string& name : c.drop)
            std::erase_if(tree.children, [&](const ModelPartTree& p) { return p.name == name; });
        PlayerBodyPose pose;
        c.set(pose);
        input += poseJson(pose, tree) + "\n";
        posePlayerBody(tree, pose);
        posed.push_back(tree);
    }
    testing::EntityTempDir dir;
    testing::writeEntityTestFile(dir.path() / "poses.txt", input);
    // The paths stand in single quotes for the shell, which keeps a path with spaces in one piece.
    std::istringstream lines(testing::entityCommandOutput(std::string("python3 '") + DROVIK_SOURCE_DIR +
                                                          "/tests/client/render/body_pose_oracle.py' < '" +
                                                          (dir.path() / "poses.txt").string() + "'"));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::string line;
        // The oracle must print one line per input line, in the same order. If the script fails or
        // stops early, the test ends at the first missing answer instead of comparing stale
        // values.
        ASSERT_TRUE(std::getline(lines, line));
        for (const ModelPartTree& part : posed[i].children) {
            // The pattern needs a space after the colon, unlike the JSON poseJson writes. With the
            // quotes around it, a part name cannot match inside a longer one.
            const size_t at = line.find("\"" + part.name + "\": [");
            ASSERT_NE(at, std::string::npos) << part.name;
            std::istringstream values(line.substr(line.find('[', at) + 1));
            double v[6];
            char comma;
            // Each number is followed by one separator, which comma swallows; after the sixth it
            // is the closing bracket.
            for (int k = 0; k < 6; ++k) values >> v[k] >> comma;
            const float ours[6] = {part.pose.translation[0], part.pose.translation[1], part.pose.translation[2],
                                   part.pose.rotation[0],    part.pose.rotation[1],    part.pose.rotation[2]};
            // The tolerance covers the gap between our floats and the oracle's doubles.
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(ours[k], v[k], 1e-5) << part.name << " " << k;
        }
    }
}

TEST(PlayerBodyPose, ExactCases) {
    const ModelPartTree model = humanoid();
    // Poses a fresh copy of the model from a default pose plus the given changes, so the checks
    // below do not depend on each other.
    auto posedWith = [&](const std::function<void(PlayerBodyPose&)>& set) {
        ModelPartTree tree = model;
        PlayerBodyPose pose;
        set(pose);
        posePlayerBody(tree, pose);
        return tree;
    };
    // A full crossbow charge: the other arm at (-1.5707964, 0.85).
    ModelPartTree t = posedWith([](PlayerBodyPose& p) {
        // 40 use ticks against 25 charge ticks is a ratio of 1.6, yet the expected angles are
        // those of a full charge, so going past the end must not turn the arm further.
        p.rightArmPose = ArmPose::CrossbowCharge, p.useTicks = 40, p.chargeTicks = 25;
    });
    const ModelPartTree* left = t.findChild("left_arm");  // the idle bob at age 0 leaves rx and ry
    EXPECT_FLOAT_EQ(left->pose.rotation[0], -1.5707964f);
    EXPECT_FLOAT_EQ(left->pose.rotation[1], 0.85f);
    // attackTime 0.25: s is about 0, so the pivots stay at -5 and 5 with z about 0.
    t = posedWith([](PlayerBodyPose& p) { p.attackTime = 0.25f; });
    // Compared with a tolerance because s is only about 0 in floating point.
    EXPECT_NEAR(t.findChild("right_arm")->pose.translation[0], -5.0f, 1e-5);
    EXPECT_NEAR(t.findChild("left_arm")->pose.translation[0], 5.0f, 1e-5);
    EXPECT_NEAR(t.findChild("right_arm")->pose.translation[2], 0.0f, 1e-5);
    // Crouching offsets against standing.
    t = posedWith([](PlayerBodyPose& p) { p.crouching = true; });
    // Model y grows downwards, so larger values are lower. Against the standing values below, the
    // head drops by 4.2, the left arm by 3.2 (2 to 5.2), and the right leg moves back from z 0.1
    // to 4.
    EXPECT_EQ(t.findChild("head")->pose.translation[1], 4.2f);
    EXPECT_EQ(t.findChild("body")->pose.translation[1], 3.2f);
    EXPECT_EQ(t.findChild("right_leg")->pose.translation[2], 4.0f);
    EXPECT_EQ(t.findChild("left_arm")->pose.translation[1], 5.2f);
    t = posedWith([](PlayerBodyPose&) {});
    EXPECT_EQ(t.findChild("head")->pose.translation[1], 0.0f);
    EXPECT_EQ(t.findChild("right_leg")->pose.translation[1], 12.0f);
    EXPECT_EQ(t.findChild("right_leg")->pose.translation[2], 0.1f);
    EXPECT_EQ(t.findChild("left_arm")->pose.translation[1], 2.0f);
    // Without a right leg only the head moves.
    ModelPartTree legless = model;
    std::erase_if(legless.children, [](const ModelPartTree& p) { return p.name == "right_leg"; });
    const ModelPartTree before = legless;
    PlayerBodyPose pose;
    // Crouching alone would shift the body and the left arm, as checked above, so parts that stay
    // put show that posing went no further than the head.
    pose.headYaw = 90, pose.crouching = true, pose.attackTime = 0.5f, pose.age = 50;
    posePlayerBody(legless, pose);
    EXPECT_FLOAT_EQ(legless.findChild("head")->pose.rotation[1], 90 * 0.017453292f);
    for (const char* name : {"body", "right_arm", "left_arm", "left_leg"}) {
        EXPECT_EQ(legless.findChild(name)->pose.rotation, before.findChild(name)->pose.rotation) << name;
        EXPECT_EQ(legless.findChild(name)->pose.translation, before.findChild(name)->pose.translation) << name;
    }
    // wrap keeps angles in [-pi, pi).
    EXPECT_FLOAT_EQ(wrap(3.1415927f), 3.1415927f - 6.2831855f);
    // -4 lies below -pi, so one full turn is added, giving about 2.283; 7 loses one turn and
    // becomes about 0.717.
    EXPECT_FLOAT_EQ(wrap(-4.0f), -4.0f + 6.2831855f);
    EXPECT_FLOAT_EQ(wrap(7.0f), std::fmod(7.0f, 6.2831855f));
    // Interpolation takes the short way round. From 3 to -3 the difference of -6 wraps to about
    // 0.283, and half of that gives about 3.142, where a plain average would give 0, facing the
    // opposite way.
    EXPECT_FLOAT_EQ(rotlerp(3.0f, -3.0f, 0.5f), 3.0f + 0.5f * wrap(-6.0f));
}

}  // namespace
}  // namespace drovik
