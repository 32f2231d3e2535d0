#include "zarvo/ui/serverlist.hpp"

#include "zarvo/ui/lobby.hpp"

#include <pelmsdl/input.hpp>

#include <nlohmann/json.hpp>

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

ServerList::ServerList(std::shared_ptr<UILayer> l) : layer(std::move(l)) {
    titleLabel.rect = {50, 50, 200, 30};
    titleLabel.charBuffer.write("Server List");
    backButton.setText("Back");
    backButton.onClick = [this] { constructedNext = layer; };
}

void ServerList::fetch() {
    std::vector<ServerInfo> servers;
    try {
        if (!masterServer.host) {
            throw HttpError("no master server configured");
        }
        std::string body = httpsGet(masterServer.listUrl(), masterServer.caFile);
        std::cout << body << std::endl;
        servers = parseServerList(body);
    } catch (const std::exception& e) {
        notice.show(std::string("Server list: ") + e.what());
        return;
    }
    notice.clear();
    // Rows that stay keep their widgets (a join button being pressed stays
    // pressed); the rows take the reply's texts and addresses.
    entries.resize(servers.size());
    for (std::size_t i = 0; i < servers.size(); ++i) {
        Entry& entry = entries[i];
        entry.label.reset();
        entry.label.charBuffer.format("%16s %.30s", servers[i].ip.c_str(), servers[i].name.c_str());
        entry.joinButton.onClick = joinAction(servers[i].ip);
    }
}

void ServerList::looping() {
    // Unsigned arithmetic, so that the clock's wrap-around does not stall
    // the list.
    if (ticksOfLastUpdate == 0 || ticks() - ticksOfLastUpdate > 5000) {
        fetch();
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
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        int y = 100 + 40 * static_cast<int>(i);
        entry.label.rect = {50, y, 500, 30};
        entry.joinButton.rect() = {520, y, 100, 30};
        entry.joinButton.setText("Join");
        entry.label.draw(display);
        entry.joinButton.draw(display, pelmsdl::getMouseState());
    }
}

std::shared_ptr<UILayer> ServerList::nextUI() {
    if (constructedNext) {
        return std::exchange(constructedNext, nullptr);
    }
    return shared_from_this();
}

} // namespace zarvo::ui
