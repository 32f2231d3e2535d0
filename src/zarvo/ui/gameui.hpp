// The match screen. It drives the lockstep control's clock, is the local
// player's controller (clicks and number keys become the pending action),
// moves and zooms the camera (window edges, W/A/S/D, middle-button drag, the
// wheel) and draws the map, the placement grid and the HUD: bars over the
// buildings, the activation hint, the placement preview, the money box, the
// action bar at the bottom, the tick rate achieved and, while the match
// waits, whom it waits for.
#pragma once

#include "zarvo/camera.hpp"
#include "zarvo/control/action.hpp"
#include "zarvo/control/game.hpp"
#include "zarvo/game/base.hpp"
#include "zarvo/num.hpp"
#include "zarvo/ui/base.hpp"

#include <pelmsdl/events.hpp>
#include <pelmsdl/input.hpp>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zarvo::ui {

// ---- layout, recomputed from the window size on every call -----------------------

// Height of the bar at the bottom of the window that holds the action bar.
int bottomBarHeight();
// The map area: the window above the bottom bar.
int viewPortWidth();
int viewPortHeight();
// Side of an action-bar button.
int actionButtonSize();

// The lowest zoom exponent: one below the zoom at which the whole map just
// fits the view port.
int zoomOutCap();
// The highest zoom exponent: at it the camera's fixed-point products for any
// point within 65536 world units of the camera still fit in 64 bits (the
// scale's raw value stays below 2^37).
inline constexpr int zoomInCap = 1880;

// Pulsing corner brackets around `bounds`, moving with the clock.
void drawSelector(SDL_Renderer* display, SDL_Rect bounds);
// The same at the clock value `ticks` (milliseconds).
void drawSelector(SDL_Renderer* display, SDL_Rect bounds, std::uint32_t ticks);

class GameUI : public UILayer, public zarvo::control::PlayerController {
  public:
    // The screen owns the match's control. Whoever creates it appends the
    // screen to control->playerControllers.
    GameUI(std::unique_ptr<zarvo::control::GameControl> control, int playerIndex);

    // ---- screen ----
    // Collects actions and applies a tick once 100 ms have passed since the
    // last one; sets the camera's interpolation factor.
    void looping() override;
    void on(pelmsdl::MouseButtonDown ev) override;
    void on(pelmsdl::MouseButtonUp ev) override;
    void on(SDL_MouseMotionEvent ev) override;
    void on(SDL_MouseWheelEvent ev) override;
    void on(pelmsdl::KeyDown ev) override;
    void draw(SDL_Renderer* display) override;

    // ---- game screen ----
    // The local player, or null when the index names no player of the world.
    virtual game::Player* controlledPlayer();
    virtual void setTicksForward(Num tf);
    // Scrolling, gliding, zoom, then the clamp to the map; once per frame.
    virtual void updateCamera();
    virtual void drawHUD(SDL_Renderer* display);
    // Screen rectangle of action-bar entry i.
    virtual SDL_Rect getActionButton(int i);
    virtual int getActionButtonCount();

    // ---- player controller ----
    int getControlledPlayerIndex() override;
    // The pending action; an idle player's becomes the no-op once more than
    // 80 ms have passed since the last tick.
    zarvo::control::Action getAction() override;
    void reset() override;

    // The same steps with the pointer and keyboard state given, rather than
    // read from SDL.
    void on(SDL_MouseMotionEvent ev, pelmsdl::MouseState mouse);
    void updateCamera(pelmsdl::MouseState mouse, std::span<const Uint8> keys);
    void draw(SDL_Renderer* display, pelmsdl::MouseState mouse, std::span<const Uint8> keys);
    void drawHUD(SDL_Renderer* display, pelmsdl::MouseState mouse);

    std::unique_ptr<zarvo::control::GameControl> control; // never replaced
    int controlledPlayerIndex;
    int selectedAction = 0;                        // 0: nothing; 1000 + i: action-bar entry i
    zarvo::control::Action currentAction{0, 0, 0}; // offered to the control; id 0: none
    Camera camera;
    double zoomSpeed = 0.0; // wheel impulse in zoom steps, decays every frame
    Num cameraSpeedX;       // world units per frame
    Num cameraSpeedY;
    Label resourceLabel{2, 2};
    Label costLabel{2, 30};
    Label ipsLabel{400, 2};
    // What the match waits for, on a panel near the top of the map area.
    AlignedLabel noticeLabel;

  private:
    void drawPlacementGrid(SDL_Renderer* display);
    void drawBuildingBars(SDL_Renderer* display);
    void drawActivationHint(SDL_Renderer* display, pelmsdl::MouseState mouse);
    void drawPlacementPreview(SDL_Renderer* display, pelmsdl::MouseState mouse);
    void drawActionBar(SDL_Renderer* display, pelmsdl::MouseState mouse);
    // The control's notice (empty: none), centred on a panel near the top
    // of the map area.
    void drawWaitingNotice(SDL_Renderer* display, const std::string& notice);
};

} // namespace zarvo::ui
