/*
 * Runs the match screen. looping() advances the control's clock and applies a tick once 100 ms
 * have passed. The input handlers turn presses and keys into selectedAction and currentAction,
 * which getAction() offers the control until reset() clears them. draw() first moves the camera,
 * then paints the map, placement grid, world objects, HUD, tick-rate label and waiting notice in
 * that order, each over the last. Layout sizes come from the window size on every call, so a
 * resize shows on the next frame, and camera motion lives in cameraSpeedX/Y and zoomSpeed, which
 * the handlers raise and updateCamera() spends and decays.
 */
#include "zarvo/ui/gameui.hpp"

#include "zarvo/game/building.hpp"
#include "zarvo/game/unit.hpp"

#include <pelmsdl/video.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace zarvo::ui {

using zarvo::control::Action;
using zarvo::game::Building;
using zarvo::game::Player;

namespace {

// Side of a placement-grid cell and the grid's extent, in world units.
constexpr int cellSize = 16;
constexpr int gridColumns = game::World::gridWidth;
constexpr int gridRows = game::World::gridHeight;

// How far, in screen pixels, the view may show beyond each map edge.
constexpr int cameraOverFreedom = 20;

// Width of the window zones that scroll the view, in pixels.
constexpr int edgeZone = 10;

// The notice of a stalled match: top edge of its panel, and the space
// between the panel's edges and the text.
constexpr int noticeTop = 64;
constexpr int noticePadding = 8;

constexpr pelmsdl::Color3 colorMap{66, 49, 33};
constexpr pelmsdl::Color3 colorGridStunnedOnly{120, 120, 120};
constexpr pelmsdl::Color3 colorGridPlaceable{200, 200, 200};
constexpr pelmsdl::Color3 colorHealth{0, 255, 0};
constexpr pelmsdl::Color3 colorDevelopment{255, 255, 255};
constexpr pelmsdl::Color3 colorPreviewBlocked{255, 50, 50};
constexpr pelmsdl::Color3 colorPreviewWaiting{255, 255, 50};
constexpr pelmsdl::Color3 colorPreviewReady{50, 255, 50};
constexpr pelmsdl::Color3 colorNoPlayer{120, 120, 120};
constexpr pelmsdl::Color3 colorSelector{240, 240, 240};

// |n| on the raw value, without overflow at the bottom of the range.
std::uint64_t magnitude(Num n) {
    // Unsigned negation wraps instead of overflowing, so even the most negative raw value yields
    // its true size.
    const auto raw = static_cast<std::uint64_t>(n.data);
    return n.data < 0 ? 0 - raw : raw;
}

} // namespace

// ---- layout -------------------------------------------------------------------------

int bottomBarHeight() {
    // One eleventh of the height, kept between 65 and 100: a 600-pixel window gives 54, raised to
    // 65; 880 gives 80; 1200 gives 109, cut to 100.
    return std::max(std::min(screenHeight / 11, 100), 65);
}

int viewPortWidth() {
    // The floor of 10 keeps the view port, and what is divided by it or logged from it, positive
    // even in a 1-pixel window.
    return std::max(screenWidth, 10);
}

int viewPortHeight() {
    return std::max(screenHeight - bottomBarHeight(), 10);
}

int actionButtonSize() {
    // Leaves 4 pixels above and below each button: a 65-pixel bar holds 57-pixel buttons.
    return bottomBarHeight() - 8;
}

int zoomOutCap() {
    const double smallerZoomOutFactor = std::min(viewPortWidth() / 800.0, viewPortHeight() / 600.0);
    const long double quotient =
        std::log(static_cast<long double>(smallerZoomOutFactor)) / std::log(1.01L);
    // For an 800 x 600 window the view port is 800 x 535, the smaller factor 535 / 600 = 0.8917
    // and its log base 1.01 about -11.52, truncated toward zero to -11, so the cap is -12;
    // truncation rounds negative quotients up before the final -1.
    return static_cast<int>(std::trunc(quotient)) - 1;
}

// ---- selector -------------------------------------------------------------------------

void drawSelector(SDL_Renderer* display, SDL_Rect bounds) {
    drawSelector(display, bounds, SDL_GetTicks());
}

void drawSelector(SDL_Renderer* display, SDL_Rect bounds, std::uint32_t ticks) {
    const int x = bounds.x;
    const int y = bounds.y;
    const int w = bounds.w;
    const int h = bounds.h;
    // Arm length: a quarter of the smaller side, at most 6; bounds of 40 x 20 give 5.
    const int a = std::min({w / 4, h / 4, 6});
    const std::uint32_t t = 2u * ticks;
    // Runs through -3 .. 1 and back every 800 ms.
    const int g =
        static_cast<int>(std::round((std::sin(t * std::numbers::pi / 800.0) + 1) * 4.0 / 2.0)) - 3;
    // d is the offset of the left and top arms, whose 3-pixel thickness counts outward: at g = 0
    // every arm lies just outside bounds, at g = -3 the arms cover the box's own edge pixels, at g
    // = 1 a one-pixel gap opens.
    const int d = g + 3;

    pelmsdl::setColor(display, colorSelector);
    // Each corner is a vertical arm a long and a horizontal arm a + 3 long, the extra 3 covering
    // the square where the two meet.
    const SDL_Rect arms[] = {
        {x - d, y - g, 3, a},                 // top left
        {x - d, y - d, a + 3, 3},             //
        {x - d, y + h - a + g, 3, a},         // bottom left
        {x - d, y + h + g, a + 3, 3},         //
        {x + w + g, y - g, 3, a},             // top right
        {x + w + g - a, y - d, a + 3, 3},     //
        {x + w + g, y + h - a + g, 3, a},     // bottom right
        {x + w + g - a, y + h + g, a + 3, 3}, //
    };
    for (const SDL_Rect& r : arms) {
        pelmsdl::fillRect(display, r);
    }
}

// ---- screen ---------------------------------------------------------------------------

GameUI::GameUI(std::unique_ptr<zarvo::control::GameControl> control, int playerIndex)
    : control(std::move(control)), controlledPlayerIndex(playerIndex) {}

Player* GameUI::controlledPlayer() {
    const auto& players = control->world->players;
    // Negative or too-large indices give null, so every caller has to cope with there being no
    // local player.
    if (controlledPlayerIndex < 0 || controlledPlayerIndex >= static_cast<int>(players.size())) {
        return nullptr;
    }
    return players[static_cast<std::size_t>(controlledPlayerIndex)];
}

void GameUI::setTicksForward(Num tf) {
    camera.ticksForward = tf;
}

int GameUI::getControlledPlayerIndex() {
    return controlledPlayerIndex;
}

Action GameUI::getAction() {
    // A click made before the 80 ms mark stays pending until reset(); only when none came is the
    // placeholder id 1 at (0, 0) put in its place, and it too stays until reset().
    if (currentAction.id == 0 && control->now() - control->ticksOfLastUpdate > 80) {
        currentAction = Action{1, 0, 0};
    }
    return currentAction;
}

void GameUI::reset() {
    currentAction = Action{0, 0, 0};
}

int GameUI::getActionButtonCount() {
    return static_cast<int>(control->definitions.playerInfo.actionBar.size());
}

SDL_Rect GameUI::getActionButton(int i) {
    const int size = actionButtonSize();
    const int gap = (bottomBarHeight() - size) / 2;
    const int stepX = size + gap;
    // Centred as if the bar held ten entries.
    const int startX = (viewPortWidth() - 10 * stepX) / 2;
    const int buttonY = screenHeight - bottomBarHeight() + gap;
    // For an 800 x 600 window: size 57, gap 4, step 61, startX (800 - 610) / 2 = 95 and y 539, so
    // entry 0 is {95, 539, 57, 57} and entry 9 ends at x 701; entries past nine run beyond that,
    // and a view port narrower than ten steps makes startX negative.
    return SDL_Rect{i * stepX + startX, buttonY, size, size};
}

void GameUI::looping() {
    control->looping();
    std::uint64_t diff = control->now() - control->ticksOfLastUpdate;
    if (diff >= 100 && control->update()) {
        // Read again after a successful update so the factor below uses the control's current tick
        // time; diff 0 gives -1, 50 gives -0.5, 100 gives 0, 250 gives 1.5, cut to 1.
        diff = control->now() - control->ticksOfLastUpdate;
    }
    // A late tick lets the drawing run ahead of the last one, but by one tick
    // at most: while a match waits for a player, moving units would otherwise
    // slide on across the map.
    setTicksForward(Num::fromDouble(std::min(static_cast<double>(diff) / 100.0 - 1.0, 1.0)));
}

void GameUI::on(pelmsdl::MouseButtonDown ev) {
    if (ev.button == SDL_BUTTON_RIGHT) {
        // The right button drops the selection without touching an action already pending.
        selectedAction = 0;
        return;
    }
    if (ev.button != SDL_BUTTON_LEFT) {
        return;
    }
    // Presses on the bottom bar only pick an entry; a press there that hits no button keeps the
    // current selection and never creates an action.
    if (ev.y >= screenHeight - bottomBarHeight()) {
        for (int i = 0; i < getActionButtonCount(); ++i) {
            if (pelmsdl::contains(getActionButton(i), ev.x, ev.y)) {
                selectedAction = 1000 + i;
            }
        }
        return;
    }
    // Screen position to world coordinates through the camera as the last frame left it.
    const int x = camera.backtraceX(ev.x);
    const int y = camera.backtraceY(ev.y);
    // Without a selection a world click becomes action 2; with one it becomes the selected id
    // (1000 + i). The selection stays, so each further click repeats it, and a second click before
    // the tick replaces the pending action.
    currentAction = Action{selectedAction == 0 ? 2 : selectedAction, x, y};
}

// Clicks act on the press, so releases need nothing.
void GameUI::on(pelmsdl::MouseButtonUp) {}

void GameUI::on(SDL_MouseMotionEvent ev) {
    on(ev, pelmsdl::getMouseState());
}

void GameUI::on(SDL_MouseMotionEvent ev, pelmsdl::MouseState mouse) {
    // Only a drag with the middle button held moves the map.
    if (!mouse.middle) {
        return;
    }
    // The map follows the pointer; what is left of the speed glides on.
    const Num xdiff = camera.backtrackSize(ev.xrel);
    const Num ydiff = camera.backtrackSize(ev.yrel);
    // Keeps one third of the old speed and adds two thirds of the opposite of the pointer's
    // motion: from rest a 3-unit move gives -2, and a steady drag of d units per frame settles at
    // -d, the value for which s = (s - 2d) / 3 holds.
    cameraSpeedX = (cameraSpeedX - xdiff * 2) / 3;
    cameraSpeedY = (cameraSpeedY - ydiff * 2) / 3;
}

void GameUI::on(SDL_MouseWheelEvent ev) {
    // Each notch up adds 6 zoom steps and each notch down 8, so zooming out is faster;
    // updateCamera() spends the sum over several frames.
    if (ev.y > 0) {
        zoomSpeed += ev.y * 6.0;
    } else if (ev.y < 0) {
        zoomSpeed += ev.y * 8.0;
    }
}

void GameUI::on(pelmsdl::KeyDown ev) {
    const SDL_Scancode code = ev.keysym.scancode;
    if (code == SDL_SCANCODE_ESCAPE) {
        selectedAction = 0;
    } else if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        // SDL numbers the scancodes 1 to 9 consecutively from 30, so they map to 1000 to 1008,
        // action-bar entries 0 to 8; a number whose id names no building kind clears the
        // selection.
        selectedAction = static_cast<int>(code) + 970;
        if (control->getBuildingTypeFromId(selectedAction) == nullptr) {
            selectedAction = 0;
        }
    }
}

// ---- camera -------------------------------------------------------------------------------

void GameUI::updateCamera() {
    updateCamera(pelmsdl::getMouseState(), pelmsdl::getKeyboardState());
}

void GameUI::updateCamera(pelmsdl::MouseState mouse, std::span<const Uint8> keys) {
    // Scancodes beyond the keyboard array count as released.
    const auto held = [keys](SDL_Scancode code) {
        const auto i = static_cast<std::size_t>(code);
        return i < keys.size() && keys[i] != 0;
    };

    // Scrolling by the window edges and the keys, 10 px per frame.
    if (!mouse.middle && mouseInWindow) {
        // Edge and key scrolling set the speed outright rather than adding to it; left or A wins
        // over right or D, up or W over down or S, and the bottom zone lies inside the action bar.
        const Num speed = camera.backtrackSize(10);
        if (mouse.x < edgeZone || held(SDL_SCANCODE_A)) {
            cameraSpeedX = -speed;
        } else if (mouse.x >= screenWidth - edgeZone || held(SDL_SCANCODE_D)) {
            cameraSpeedX = speed;
        }
        if (mouse.y < edgeZone || held(SDL_SCANCODE_W)) {
            cameraSpeedY = -speed;
        } else if (mouse.y >= screenHeight - edgeZone || held(SDL_SCANCODE_S)) {
            cameraSpeedY = speed;
        }
    }

    // Motion with decay, until the combined speed is at most 0.1 per frame.
    if (magnitude(cameraSpeedX * 10) + magnitude(cameraSpeedY * 10) > 1024) {
        camera.x += cameraSpeedX;
        camera.y += cameraSpeedY;
        // Each moving frame keeps four fifths of the speed (10, 8, 6.4, ...); speed left below the
        // threshold is kept, not zeroed, but no longer moves the camera.
        cameraSpeedX = cameraSpeedX * 4 / 5;
        cameraSpeedY = cameraSpeedY * 4 / 5;
    }

    // Zoom toward the pointer, between the whole map in view and the deepest
    // zoom the camera's arithmetic can carry.
    const int outCap = zoomOutCap();
    if (zoomSpeed != 0.0) {
        const double wantedDiff = std::round(zoomSpeed);
        const int oldZE = camera.zoomExp;
        const double wanted = static_cast<double>(oldZE) + wantedDiff;
        // The clamp bounds the new exponent and the factor below uses it, so at either cap the
        // camera does not shift.
        camera.zoomExp = static_cast<int>(std::min(std::max(static_cast<double>(outCap), wanted),
                                                   static_cast<double>(zoomInCap)));
        const double factor = std::pow(1.01, -static_cast<double>(oldZE)) -
                              std::pow(1.01, -static_cast<double>(camera.zoomExp));
        const int hw = viewPortWidth() / 2;
        const int hh = viewPortHeight() / 2;
        // factor is the change in 1.01^-zoomExp; the pointer's offset from the view port's corner,
        // with its distance from the centre stretched by 1.1, times that factor moves the camera.
        // One notch up from 0 with the pointer centred in an 800-wide view: step 6, factor 1 -
        // 1.01^-6 ≈ 0.058, so x grows by about 400 x 0.058 ≈ 23.
        camera.x += Num::fromDouble(((mouse.x - hw) * 1.1 + hw) * factor);
        camera.y += Num::fromDouble(((mouse.y - hh) * 1.1 + hh) * factor);
        // Divides by 1.2 per frame (6, 5, 4.17, ...); once its size is below 0.5 the rounded step
        // is 0 and nothing moves, though the block keeps running while the value shrinks.
        zoomSpeed = zoomSpeed / 1.2;
    }

    // Keep the map in view: centred where it fits, else at most 20 px past
    // an edge; eased a quarter of the way per frame.
    if (zoomSpeed <= 1.0) {
        // The clamp waits while zooming in faster than one step per frame; a negative speed,
        // zooming out, never holds it back.
        const Num gap = camera.backtrackSize(cameraOverFreedom);
        const Num cw = camera.backtrackSize(viewPortWidth());
        const Num ch = camera.backtrackSize(viewPortHeight());
        const Num mw(game::World::mapWidth);
        const Num mh(game::World::mapHeight);
        const auto target = [&gap](Num pos, Num visible, Num extent) {
            // A map that fits with 2 units to spare is centred, giving a negative position;
            // otherwise the position is held within gap of each edge: with a 1000-unit map, 400
            // units visible and gap 20, it stays in [-20, 620].
            if (visible >= extent + Num(2)) {
                return (extent - visible) / 2;
            }
            return std::max(-gap, std::min(extent + gap - visible, pos));
        };
        const Num targetX = target(camera.x, cw, mw);
        const Num targetY = target(camera.y, ch, mh);
        // Moves a quarter of the remaining distance each frame: from 700 toward 620 it goes to
        // 680, then 665.
        camera.x += (targetX - camera.x) / 4;
        camera.y += (targetY - camera.y) / 4;
    }
}

// ---- drawing ------------------------------------------------------------------------------

void GameUI::draw(SDL_Renderer* display) {
    draw(display, pelmsdl::getMouseState(), pelmsdl::getKeyboardState());
}

void GameUI::draw(SDL_Renderer* display, pelmsdl::MouseState mouse, std::span<const Uint8> keys) {
    // The camera moves once per frame, before anything is drawn, so every layer of the frame uses
    // the same camera.
    updateCamera(mouse, keys);

    pelmsdl::setColor(display, colorMap);
    pelmsdl::fillRect(display,
                      camera.transform({0, 0, game::World::mapWidth, game::World::mapHeight}));
    // The grid shows only while the selection names a building kind.
    if (control->getBuildingTypeFromId(selectedAction) != nullptr) {
        drawPlacementGrid(display);
    }

    // Objects cover the grid dots, and the HUD drawn next covers the objects.
    control->world->draw(display, camera);
    drawHUD(display, mouse);

    const std::uint64_t now = control->now();
    ipsLabel.reset();
    ipsLabel.charBuffer.format("IPS: %d", control->ticksPerSecond(now));
    ipsLabel.draw(display);

    // Drawn last, so the notice panel lies over everything else.
    drawWaitingNotice(display, control->waitingNotice(now));
}

void GameUI::drawWaitingNotice(SDL_Renderer* display, const std::string& notice) {
    noticeLabel.reset();
    if (notice.empty()) {
        return;
    }
    noticeLabel.charBuffer.write(notice);
    int textWidth = 0;
    int textHeight = 0;
    // Without a font or a measured size the text stays in the label but nothing is drawn.
    if (font == nullptr || TTF_SizeUTF8(font, notice.c_str(), &textWidth, &textHeight) != 0) {
        return;
    }
    // Centred over the map area, below the money box and the cost texts.
    const SDL_Rect panel{(viewPortWidth() - textWidth) / 2 - noticePadding, noticeTop,
                         textWidth + 2 * noticePadding, textHeight + 2 * noticePadding};
    // A 200 x 20 text in an 800-wide view port gives the panel {292, 64, 216, 36}.
    drawUIBox(display, panel);
    noticeLabel.rect = panel;
    noticeLabel.horizontalAlignment = Alignment::center;
    noticeLabel.verticalAlignment = Alignment::center;
    noticeLabel.draw(display);
}

void GameUI::drawPlacementGrid(SDL_Renderer* display) {
    const game::World& world = *control->world;
    const Player* player = controlledPlayer();
    // Collected once for the whole grid: the rule only looks at buildings.
    const std::vector<const game::Building*> buildings = game::buildingsOf(world);
    // Every cell is visited and canBuild is called at its centre up to twice, so the cost per
    // frame grows with gridColumns x gridRows.
    for (int x = 0; x < gridColumns; ++x) {
        for (int y = 0; y < gridRows; ++y) {
            // Cell centres: column 3 gives 3 x 16 + 8 = 56.
            const Num px(cellSize * x + cellSize / 2);
            const Num py(cellSize * y + cellSize / 2);
            // A cell that fails even the check with true gets no dot.
            if (!game::canBuild(world, buildings, px, py, cellSize, player, true)) {
                continue;
            }
            // Dim small dots: only next to stunned buildings; light larger
            // ones: placeable now.
            int s = camera.transformSize(1);
            if (game::canBuild(world, buildings, px, py, cellSize, player, false)) {
                pelmsdl::setColor(display, colorGridPlaceable);
                s = camera.transformSize(2);
            } else {
                pelmsdl::setColor(display, colorGridStunnedOnly);
            }
            // The dot's top-left corner, not its centre, sits on the cell centre.
            pelmsdl::fillRect(display, {camera.transformX(px), camera.transformY(py), s, s});
        }
    }
}

void GameUI::drawHUD(SDL_Renderer* display) {
    drawHUD(display, pelmsdl::getMouseState());
}

void GameUI::drawHUD(SDL_Renderer* display, pelmsdl::MouseState mouse) {
    drawBuildingBars(display);
    // The hint waits while the pointer is over the bottom bar.
    if (mouse.y <= screenHeight - bottomBarHeight()) {
        drawActivationHint(display, mouse);
    }
    drawPlacementPreview(display, mouse);

    // The money box is drawn even without a local player; its label is then empty.
    drawUIBox(display, {0, 0, 120, 25});
    resourceLabel.reset();
    if (const Player* player = controlledPlayer()) {
        resourceLabel.charBuffer.format("$ %d", player->money);
    }
    resourceLabel.draw(display);

    // The bottom bar covers the world and the preview beneath it, and the action bar is drawn on
    // it.
    drawUIBox(display, {0, screenHeight - bottomBarHeight(), screenWidth, bottomBarHeight()});
    drawActionBar(display, mouse);
}

void GameUI::drawBuildingBars(SDL_Renderer* display) {
    for (game::GameObject* object : control->world->objects) {
        const auto* b = dynamic_cast<const Building*>(object);
        if (b == nullptr) {
            continue;
        }
        const int size = b->size();
        // Health bar 1 unit below the building, development bar 4 units tall ending 1 unit above
        // it: for size 32 at y = 100 the health bar starts at 117 and the development bar spans 79
        // to 83. The maxLive test also keeps drawBar's denominator non-zero.
        const Num left = b->x - Num(size) / 2;
        // A type without life to lose has no health bar.
        if (b->type.maxLive > 0 && b->live < b->type.maxLive) {
            drawBar(display, camera, left, b->y + Num(size) / 2 + Num(1), Num(size), Num(4),
                    b->live, b->type.maxLive, colorHealth);
        }
        // Development shows only for owned buildings still below their maxDevelopment.
        if (b->owner != nullptr && b->development < b->type.maxDevelopment) {
            drawBar(display, camera, left, b->y - Num(size) / 2 - Num(5), Num(size), Num(4),
                    b->development, b->type.maxDevelopment, colorDevelopment);
        }
    }
}

void GameUI::drawActivationHint(SDL_Renderer* display, pelmsdl::MouseState mouse) {
    const Player* player = controlledPlayer();
    if (player == nullptr) {
        return;
    }
    game::World& world = *control->world;
    for (game::GameObject* object : world.objects) {
        const auto* b = dynamic_cast<const Building*>(object);
        // Only the local player's buildings are checked.
        if (b == nullptr || b->owner != player) {
            continue;
        }
        const SDL_Rect bounds = b->boundingBoxByCamera(camera);
        // Every activatable building under the pointer draws its selector and cost, so overlapping
        // ones write the same cost label over each other.
        if (b->isActivatable(world) && pelmsdl::contains(bounds, mouse.x, mouse.y)) {
            drawSelector(display, bounds);
            costLabel.reset();
            costLabel.charBuffer.format("Activation Cost: %d", b->type.activationCost);
            costLabel.draw(display);
        }
    }
}

void GameUI::drawPlacementPreview(SDL_Renderer* display, pelmsdl::MouseState mouse) {
    const data::BuildingType* bt = control->getBuildingTypeFromId(selectedAction);
    if (bt == nullptr) {
        return;
    }
    const game::World& world = *control->world;
    const Player* player = controlledPlayer();
    const int size = bt->size;
    // Where a click would build: the grid-snapped point under the pointer.
    const auto [px, py] = zarvo::control::GameControl::calculateActionPosition(
        size, camera.backtraceX(mouse.x), camera.backtraceY(mouse.y));
    const SDL_Rect rect = camera.transform({px - size / 2, py - size / 2, size, size});

    pelmsdl::Color3 color = colorPreviewReady;
    // Red: even the check with true fails; yellow: only that check passes, there is no local
    // player, or money is short of the cost; green otherwise.
    if (!game::canBuild(world, Num(px), Num(py), size, player, true)) {
        color = colorPreviewBlocked;
    } else if (!game::canBuild(world, Num(px), Num(py), size, player, false) || player == nullptr ||
               player->money < bt->cost) {
        color = colorPreviewWaiting;
    }
    pelmsdl::setColor(display, color);
    pelmsdl::fillRect(display, rect);
}

void GameUI::drawActionBar(SDL_Renderer* display, pelmsdl::MouseState mouse) {
    const Player* player = controlledPlayer();
    const data::Definitions& definitions = control->definitions;
    for (int i = 0; i < getActionButtonCount(); ++i) {
        const SDL_Rect button = getActionButton(i);
        // Without a local player no entry shows as selected.
        const bool selected = player != nullptr && selectedAction == 1000 + i;
        const bool highlight = selected || pelmsdl::contains(button, mouse.x, mouse.y);
        drawButtonBox(display, button, highlight);

        // An entry that names no building kind shows an empty button.
        const auto found = definitions.buildings.find(
            definitions.playerInfo.actionBar[static_cast<std::size_t>(i)]);
        const data::BuildingType* type =
            found == definitions.buildings.end() ? nullptr : found->second.get();
        if (type != nullptr) {
            SDL_Texture* texture = game::getTextureOnce(display, type->buttonName);
            // Lit entries show the texture at full brightness, others at half.
            const Uint8 shade = highlight ? 255 : 128;
            SDL_SetTextureColorMod(texture, shade, shade, shade);
            pelmsdl::renderCopy(display, texture, button);

            // The spawned unit in the lower right quarter; a unit kind of size
            // 0 or less has no scale to draw it at.
            const data::UnitType* spawn = type->spawnType;
            if (type->showSpawn != 0 && spawn != nullptr && spawn->size > 0) {
                const pelmsdl::Color3 color = player != nullptr ? player->color : colorNoPlayer;
                // The lower-right quarter of the button, shifted 3 pixels up and left; the scale
                // fits the unit into 80% of that width: a 57-pixel button gives a 28-pixel box,
                // and a unit of size 10 gets scale 2.24.
                const SDL_Rect unitBox{button.x + button.w / 2 - 3, button.y + button.h / 2 - 3,
                                       button.w / 2, button.h / 2};
                game::drawUnit(display, *spawn, unitBox, color,
                               Num::fromDouble(unitBox.w * 0.8 / spawn->size));
            }
        }

        if (selected) {
            drawSelector(display, button);
        }
        // A selected entry shows its cost even without the pointer on it; the label gives cost
        // and, in brackets, activation cost, at the same spot as the activation hint.
        if (highlight && type != nullptr) {
            costLabel.reset();
            costLabel.charBuffer.format("%d (%d)", type->cost, type->activationCost);
            costLabel.draw(display);
        }
    }
}

} // namespace zarvo::ui
