#include <gtest/gtest.h>

#include "engine/physics/physics_world.h"

TEST(PhysicsWorld, HandlesOfDestroyedBodiesAreInvalid) {
  PhysicsWorld physics;
  PhysicsWorld_Init(&physics);
  PhysicsBodyId a = PhysicsBody_Create(&physics, PhysicsBodyType::Dynamic, {10, 20}, 0);
  EXPECT_TRUE(PhysicsBody_IsValid(&physics, a));
  PhysicsBody_Destroy(&physics, a);
  EXPECT_FALSE(PhysicsBody_IsValid(&physics, a));
  PhysicsBodyId b = PhysicsBody_Create(&physics, PhysicsBodyType::Dynamic, {0, 0}, 0);
  EXPECT_EQ(b.index, a.index);  // the slot is reused ...
  EXPECT_FALSE(PhysicsBody_IsValid(&physics, a));  // ... but the old handle stays dead
  EXPECT_FALSE(PhysicsBody_IsValid(&physics, PhysicsBodyId{}));
  PhysicsWorld_Destroy(&physics);
  EXPECT_FALSE(PhysicsBody_IsValid(&physics, b));
  EXPECT_FALSE(PhysicsWorld_IsValid(&physics));
}

TEST(PhysicsWorld, PixelsAreScaledSoFastBodiesAreNotCapped) {
  PhysicsWorld physics;
  PhysicsWorld_Init(&physics);
  physics.gravity = {0, 0};
  PhysicsBodyId body = PhysicsBody_Create(&physics, PhysicsBodyType::Dynamic, {0, 0}, 0);
  PhysicsBody_AddCircle(&physics, body, 8, 1);
  PhysicsBody_SetLinearVelocity(&physics, body, {600, 0});  // well above 120 px/s
  for (int i = 0; i < 60; ++i) PhysicsWorld_Step(&physics, nullptr, 1.0f / 60);
  EXPECT_NEAR(PhysicsBody_GetPosition(&physics, body).x, 600, 1);
  EXPECT_NEAR(PhysicsBody_GetLinearVelocity(&physics, body).x, 600, 0.5);
  PhysicsWorld_Destroy(&physics);
}

TEST(PhysicsWorld, DisabledBodiesDoNotMove) {
  PhysicsWorld physics;
  PhysicsWorld_Init(&physics);
  PhysicsBodyId body = PhysicsBody_Create(&physics, PhysicsBodyType::Dynamic, {0, 0}, 0);
  PhysicsBody_AddCircle(&physics, body, 8, 1);
  PhysicsBody_Disable(&physics, body);
  EXPECT_FALSE(PhysicsBody_IsEnabled(&physics, body));
  PhysicsWorld_Step(&physics, nullptr, 0.5f);
  EXPECT_EQ(PhysicsBody_GetPosition(&physics, body).y, 0);
  PhysicsBody_Enable(&physics, body);
  PhysicsWorld_Step(&physics, nullptr, 0.5f);
  EXPECT_GT(PhysicsBody_GetPosition(&physics, body).y, 0);
  PhysicsWorld_Destroy(&physics);
}
