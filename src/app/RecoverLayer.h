// RecoverLayer: the texture-recovery screen. After a lost GL context the engine's textures are
// rebuilt 12 per frame behind a screen with the installation's look; the game's scene (frozen
// underneath) returns when all are done. A second loss during recovery restarts the rebuild.
#pragma once
#include "2d/Scene.h"
#include "base/Director.h"

class RecoverLayer : public engine::Layer, public engine::TextureRecoveryScreen {
public:
    static RecoverLayer* create();
    ~RecoverLayer() override;
    bool init() override;

    void processRecover(float dt);
    void restartRecover();

    // engine::TextureRecoveryScreen
    bool isRecovering() const override { return m_recovering; }
    void recoverStep(float dt) override { processRecover(dt); }

    int getRebuilt() const { return m_rebuilt; }
    int getTotal() const { return m_total; }
    float getProgressPercent() const { return m_percent; }

    static bool s_bIsCopying;             // the installation screen is up
    static RecoverLayer* s_RecoverLayer;  // the live recovery layer, or null

private:
    void setPercent(float p);

    bool m_recovering = true;
    int m_rebuilt = 0;
    int m_total = 1;
    float m_percent = 0;
    bool m_savedDisplayStats = false;
    engine::Node* m_progressBar = nullptr;
    engine::Node* m_barBackground = nullptr;
    engine::Node* m_background = nullptr;
    engine::Node* m_titleLabel = nullptr;
};

// Pushes a scene with a RecoverLayer at z order 1000 over the game's scene.
void StartRecoverScene();
