#include "zarvo/ui/serverlist.hpp"

#include "zarvo/ui/lobby.hpp"

#include <pelmsdl/input.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <iostream>
#include <utility>

namespace zarvo::ui {

std::vector<ServerInfo> parseServerList(std::string_view body) {
    nlohmann::json reply;
    try {
        reply = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        throw BadServerList(std::string("the reply is not JSON: ") + e.what());
    }
    if (!reply.is_object() || !reply.contains("servers") || !reply["servers"].is_array()) {
        throw BadServerList("the reply has no \"servers\" list");
    }
    const nlohmann::json& servers = reply["servers"];
    std::vector<ServerInfo> out;
    out.reserve(servers.size());
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const nlohmann::json& server = servers[i];
        for (const char* key : {"ip", "name"}) {
            if (!server.is_object() || !server.contains(key) || !server[key].is_string()) {
                throw BadServerList("server " + std::to_string(i) + " of the reply has no text \"" +
                                    key + "\"");
            }
        }
        out.push_back({server["ip"].get<std::string>(), server["name"].get<std::string>()});
    }
    return out;
}

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The number of bytes a UTF-8 sequence starting with lead announces; 1 for a
// byte that starts none.
std::size_t sequenceLength(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    if (b >= 0xF0 && b <= 0xF7) {
        return 4;
    }
    if (b >= 0xE0) {
        return b <= 0xEF ? 3 : 1;
    }
    return b >= 0xC0 ? 2 : 1;
}

// The longest prefix of text of at most maxBytes bytes that does not end
// inside a character: a cut through a sequence moves to the sequence's lead
// byte. In valid UTF-8 that is the last character boundary that fits.
std::string_view cutAtCharacter(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t lead = maxBytes;
    while (lead > 0 && maxBytes - lead < 3 && isContinuationByte(text[lead])) {
        --lead;
    }
    if (lead < maxBytes && sequenceLength(text[lead]) > maxBytes - lead) {
        return text.substr(0, lead);
    }
    return text.substr(0, maxBytes);
}

// The text up to its first zero byte.
std::string_view asCString(const std::string& text) {
    return std::string_view(text.c_str());
}

} // namespace

std::string rowText(const ServerInfo& server) {
    constexpr std::size_t addressWidth = 16;
    constexpr std::size_t maxNameBytes = 30;
    const std::string_view ip = asCString(server.ip);
    std::string row;
    if (ip.size() < addressWidth) {
        row.assign(addressWidth - ip.size(), ' ');
    }
    row += ip;
    row += ' ';
    row += cutAtCharacter(asCString(server.name), maxNameBytes);
    return std::string(cutAtCharacter(row, CharBuffer::capacity));
}

ServerList::ServerList(std::shared_ptr<UILayer> l) : layer(std::move(l)) {
    titleLabel.rect = {50, 50, 200, 30};
    titleLabel.charBuffer.write("Server List");
    backButton.setText("Back");
    backButton.onClick = [this] { constructedNext = layer; };
}

bool ServerList::fetch() {
    std::vector<ServerInfo> servers;
    try {
        if (!listRequest) {
            if (!masterServer.host) {
                throw HttpError("no master server configured");
            }
            listRequest.emplace(masterServer.listUrl(), masterServer.caFile);
        }
        if (!listRequest->poll()) {
            return false;
        }
        const std::string body = listRequest->take();
        listRequest.reset();
        servers = parseServerList(body);
        std::string summary = "Server list: " + std::to_string(servers.size()) +
                              (servers.size() == 1 ? " server" : " servers") + " in a reply of " +
                              std::to_string(body.size()) + " bytes";
        if (servers.size() > maxEntries) {
            summary += "; showing the first " + std::to_string(maxEntries);
        }
        std::cout << summary << std::endl;
    } catch (const std::exception& e) {
        listRequest.reset();
        notice.show(std::string("Server list: ") + e.what());
        return true;
    }
    notice.clear();
    // Rows that stay keep their widgets (a join button being pressed stays
    // pressed); the rows take the reply's texts and addresses. Games beyond
    // what the tallest window shows are not kept. Rows that go free their
    // text textures: nothing else refers to them.
    const std::size_t kept = std::min(servers.size(), maxEntries);
    releaseRows(kept);
    entries.resize(kept);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        entry.label.reset();
        entry.label.charBuffer.write(rowText(servers[i]));
        entry.joinButton.onClick = joinAction(servers[i].ip);
    }
    return true;
}

void ServerList::releaseRows(std::size_t first) {
    for (std::size_t i = first; i < entries.size(); ++i) {
        entries[i].label.renderedBuffer.release();
        entries[i].joinButton.label.renderedBuffer.release();
    }
}

void ServerList::looping() {
    // Unsigned arithmetic, so that the clock's wrap-around does not stall
    // the list.
    if (listRequest || ticksOfLastUpdate == 0 || ticks() - ticksOfLastUpdate > 5000) {
        if (!fetch()) {
            return;
        }
        // Counted from the end of the fetch, failed or not, so that a master
        // server that is down is asked again only every 5000 ms.
        ticksOfLastUpdate = ticks();
        if (ticksOfLastUpdate == 0) {
            ticksOfLastUpdate = 1;
        }
    }
}

std::function<void()> ServerList::joinAction(std::string ip) {
    return [this, ip = std::move(ip)] {
        try {
            constructedNext = joinLobby(ip, port, std::nullopt);
        } catch (const std::exception& e) {
            notice.show("Could not join " + ip + ": " + e.what());
        }
    };
}

void ServerList::on(pelmsdl::MouseButtonDown ev) {
    backButton.handle(ev);
    for (Entry& entry : entries) {
        entry.joinButton.handle(ev);
    }
}

void ServerList::on(pelmsdl::MouseButtonUp ev) {
    backButton.handle(ev);
    for (Entry& entry : entries) {
        entry.joinButton.handle(ev);
    }
}

void ServerList::draw(SDL_Renderer* display) {
    drawUIBox(display, {30, 10, screenWidth - 60, screenHeight - 20});
    titleLabel.draw(display);
    backButton.rect() = {50, screenHeight - 80, 95, 30};
    backButton.draw(display, pelmsdl::getMouseState());
    notice.draw(display, {160, screenHeight - 80, screenWidth - 220, 30}, 1);
    // Every row is laid out, so that a button only takes presses at its own
    // place, but only rows whose top lies inside the window are drawn: the
    // others would only make text textures that nobody sees.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        const int y = firstRowY + rowPitch * static_cast<int>(i);
        entry.label.rect = {50, y, 500, 30};
        entry.joinButton.rect() = {520, y, 100, 30};
        entry.joinButton.setText("Join");
        if (y < screenHeight) {
            entry.label.draw(display);
            entry.joinButton.draw(display, pelmsdl::getMouseState());
        }
    }
}

std::shared_ptr<UILayer> ServerList::nextUI() {
    if (constructedNext) {
        listRequest.reset();
        // The list is not drawn again: its texts go now, while their
        // renderer still exists. Drawn all the same, it would render them
        // anew.
        releaseRows(0);
        titleLabel.renderedBuffer.release();
        backButton.label.renderedBuffer.release();
        return std::exchange(constructedNext, nullptr);
    }
    return shared_from_this();
}

} // namespace zarvo::ui
