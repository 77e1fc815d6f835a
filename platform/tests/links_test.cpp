// A DOS machine's links to others: the settings DOS_IPX and DOS_COM1 to
// DOS_COM4 read into DOSBox's configuration, or refused with the variable
// and the fault (control characters shown, not sent to the screen); the
// ports this machine listens on checked before DOSBox starts; the IPX
// network it serves, from start to start; and the wait for a null-modem
// cable's other side.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ipxrelay/peer.h"
#include "platform/exec/dosbox.h"
#include "platform/exec/links.h"
#include "platform/testing/free_port.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;
namespace links = platform::links;
using namespace std::chrono_literals;

// Host names as a small name service knows them; any other has no address.
std::optional<std::string> Resolve(const std::string& host) {
  static const std::map<std::string, std::string> known = {
      {"localhost", "127.0.0.1"}, {"a.example", "192.0.2.7"}, {"127.0.0.1", "127.0.0.1"}};
  const auto it = known.find(host);
  // The missing answer is what the "cannot find the host" cases rest on.
  if (it == known.end()) return std::nullopt;
  return it->second;
}

links::Parsed ParseOf(const std::map<std::string, std::string>& vars) {
  // The settings come from the map alone, not from the environment of the test process, so a
  // DOS_IPX set in the shell cannot change a result.
  return links::Parse(
      [&](const std::string& name) -> std::optional<std::string> {
        // A variable that is absent gives no value, while one set to "" gives an empty string; the
        // first two link cases expect the same outcome from both.
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
      },
      Resolve);
}

// One set of variables and the three texts made from the same parsed links. An empty string means
// that the text must come out empty, not that it goes unchecked.
struct LinkCase {
  std::map<std::string, std::string> vars;
  std::string sections;  // [serial] and [ipx] as DOSBox gets them
  std::string join;      // IPXNET's tail that joins a server
  std::string byHand;    // the autoexec's lines of a DOSBox started by hand
};

TEST(LinkSettings, BecomeDosBoxsSerialPortsAndIpxNetwork) {
  // Expected on each null modem line, whether it listens or connects, and on no modem line.
  const std::string cable = " txdelay:1 rxdelay:1000";
  const LinkCase cases[] = {
      {{}, "", "", ""},
      {{{"DOS_IPX", ""}, {"DOS_COM1", ""}}, "", "", ""},
      // The network served here is joined at 127.0.0.1, as any other; a
      // DOSBox started by hand, with no launcher to serve it, serves it.
      {{{"DOS_IPX", "serve"}},
       "[ipx]\nipx=true\n\n",
       " connect 127.0.0.1 213",
       "ipxnet startserver 213\n"},
      {{{"DOS_IPX", "SERVE:2130"}},
       "[ipx]\nipx=true\n\n",
       " connect 127.0.0.1 2130",
       "ipxnet startserver 2130\n"},
      {{{"DOS_IPX", "a.example"}},
       "[ipx]\nipx=true\n\n",
       " connect 192.0.2.7 213",
       "ipxnet connect 192.0.2.7 213\n"},
      {{{"DOS_IPX", "localhost:2130"}},
       "[ipx]\nipx=true\n\n",
       " connect 127.0.0.1 2130",
       "ipxnet connect 127.0.0.1 2130\n"},
      {{{"DOS_COM1", "nullmodem:listen:5000"}},
       "[serial]\nserial1=nullmodem port:5000" + cable + "\n\n",
       "",
       ""},
      {{{"DOS_COM2", "nullmodem:a.example:5000"}},
       "[serial]\nserial2=nullmodem server:192.0.2.7 port:5000" + cable + "\n\n",
       "",
       ""},
      {{{"DOS_COM3", "modem"}}, "[serial]\nserial3=modem listenport:0\n\n", "", ""},
      {{{"DOS_COM4", "Modem:2323"}}, "[serial]\nserial4=modem listenport:2323\n\n", "", ""},
      {{{"DOS_COM1", "modem:2323"}, {"DOS_COM2", "nullmodem:LISTEN:5000"}, {"DOS_IPX", "serve"}},
       "[serial]\nserial1=modem listenport:2323\nserial2=nullmodem port:5000" + cable +
           "\n\n[ipx]\nipx=true\n\n",
       " connect 127.0.0.1 213",
       "ipxnet startserver 213\n"},
  };
  for (const LinkCase& c : cases) {
    const links::Parsed p = ParseOf(c.vars);
    // The map is sorted by variable name, so the label is the value of the first one: the
    // three-variable case is reported as "modem:2323", from DOS_COM1. The check for an empty map
    // comes first because begin() may not be dereferenced there.
    const std::string name = c.vars.empty() ? "none" : c.vars.begin()->second;
    // A parse error ends the whole test here, since the texts below would be made from links that
    // were not parsed.
    ASSERT_EQ(p.error, "") << name;
    EXPECT_EQ(links::ConfigSections(p.links), c.sections) << name;
    EXPECT_EQ(links::IpxJoinTail(p.links), c.join) << name;
    EXPECT_EQ(links::ByHandIpxLines(p.links), c.byHand) << name;
  }
}

TEST(LinkSettings, AMalformedValueIsRefusedByItsVariableAndFault) {
  // A value of the wrong shape is quoted after its variable, while a bad port is quoted alone, so
  // "serve:" leaves two spaces around an empty port. The shape is judged before the lookup:
  // bad_host is unknown to Resolve too, yet is refused for its form. Quoted values are measured as
  // shown, with ESC counting as the two characters ^[. "nullmodem:listen", at 16, appears whole;
  // the three ESC[2J and the DEL take 17 and are cut to 13 plus "...".
  const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
      {{{"DOS_IPX", ":::"}}, "DOS_IPX=:::: not serve[:PORT] or HOST[:PORT]"},
      {{{"DOS_IPX", ":213"}}, "DOS_IPX=:213: not serve[:PORT] or HOST[:PORT]"},
      {{{"DOS_IPX", "[::1]:213"}}, "DOS_IPX=[::1]:213: not serve[:PORT] or HOST[:PORT]"},
      {{{"DOS_IPX", "serve:0"}}, "DOS_IPX: port 0 is not 1 to 65535"},
      {{{"DOS_IPX", "serve:"}}, "DOS_IPX: port  is not 1 to 65535"},
      {{{"DOS_IPX", "a.example:65536"}}, "DOS_IPX: port 65536 is not 1 to 65535"},
      {{{"DOS_IPX", "a.example:+21"}}, "DOS_IPX: port +21 is not 1 to 65535"},
      {{{"DOS_IPX", "bad_host"}}, "DOS_IPX=bad_host: not serve[:PORT] or HOST[:PORT]"},
      {{{"DOS_IPX", "nowhere.example"}}, "DOS_IPX: cannot find the host nowhere.example"},
      {{{"DOS_COM1", "nullmodem:listen:99999"}}, "DOS_COM1: port 99999 is not 1 to 65535"},
      {{{"DOS_COM1", "nullmodem:listen"}}, "DOS_COM1=nullmodem:listen: not a null modem or modem"},
      {{{"DOS_COM2", "fax"}}, "DOS_COM2=fax: not a null modem or modem"},
      {{{"DOS_COM2", "modem:x"}}, "DOS_COM2: port x is not 1 to 65535"},
      {{{"DOS_COM2", "modem:1:2"}}, "DOS_COM2=modem:1:2: not a null modem or modem"},
      {{{"DOS_COM3", "nullmodem:nowhere.example:5000"}},
       "DOS_COM3: cannot find the host nowhere.example"},
      {{{"DOS_COM4", "nullmodem:-x-:5000"}},
       "DOS_COM4=nullmodem:-x-...: not a null modem or modem"},
      {{{"DOS_COM5", "modem"}}, "DOS_COM5: DOS has COM1 to COM4 only"},
      {{{"DOS_COM0", "modem"}}, "DOS_COM0: DOS has COM1 to COM4 only"},
      {{{"DOS_COM1", "modem:5000"}, {"DOS_COM3", "nullmodem:listen:5000"}},
       "DOS_COM3: TCP port 5000 is DOS_COM1's too"},
      // Control characters are shown, not acted on by the screen.
      {{{"DOS_IPX", "a\nb"}}, "DOS_IPX=a^Jb: not serve[:PORT] or HOST[:PORT]"},
      {{{"DOS_IPX", "serve:\r"}}, "DOS_IPX: port ^M is not 1 to 65535"},
      {{{"DOS_COM1", "nullmodem:listen:50\r00"}}, "DOS_COM1: port 50^M00 is not 1 to 65535"},
      {{{"DOS_COM2", "\x1b[2J\x1b[2J\x1b[2J\x7f"}},
       "DOS_COM2=^[[2J^[[2J^[[...: not a null modem or modem"},
      {{{"DOS_COM3", "nullmodem:\tbox\x7f:1"}},
       "DOS_COM3=nullmodem:^Ib...: not a null modem or modem"},
  };
  for (const auto& [vars, error] : cases) EXPECT_EQ(ParseOf(vars).error, error) << error;
  // Two cables to one other machine's port are two connections: allowed.
  EXPECT_EQ(
      ParseOf({{"DOS_COM1", "nullmodem:localhost:5000"}, {"DOS_COM2", "nullmodem:localhost:5000"}})
          .error,
      "");
}

TEST(LinkSettings, ReachTheConfigurationAndTheLoadersRequest) {
  const links::Parsed p = ParseOf({{"DOS_IPX", "localhost:2130"}, {"DOS_COM2", "modem"}});
  ASSERT_EQ(p.error, "");
  const std::string conf = platform::dosbox::Config("/run/x", {'C'}, false, p.links);
  const std::size_t serial = conf.find("[serial]\nserial2=modem listenport:0\n");
  const std::size_t ipx = conf.find("[ipx]\nipx=true\n");
  const std::size_t autoexec = conf.find("[autoexec]\n");
  EXPECT_LT(serial, ipx);
  EXPECT_LT(ipx, autoexec);
  // find gives npos, the largest value, for text that is absent. A missing [serial] or [ipx]
  // therefore fails one of the comparisons above, but a missing [autoexec] would pass them, so it
  // needs this check.
  EXPECT_NE(autoexec, std::string::npos);

  platform::StartPlan plan;
  plan.dosProgram = "C:\\DUKE3D\\COMMIT.EXE";
  plan.dosDir = "C:\\DUKE3D";
  plan.links = p.links;
  const std::string req = platform::dosbox::LoaderRequest(plan);
  // Fatal, because substr throws when its start lies beyond the end of a shorter request.
  ASSERT_EQ(req.size(), platform::dosbox::kRequestSize);
  const std::string join = " connect 127.0.0.1 2130";
  // The form of a DOS command tail: a length byte, the text, then a carriage return that the
  // length leaves out. Here the byte is 23 and 25 bytes are compared.
  EXPECT_EQ(req.substr(384, join.size() + 2), char(join.size()) + join + "\r");
  // The message keeps the host as the user typed it, though the tail above carries the resolved
  // address. The closing $ is how DOS marks the end of a string it prints.
  const std::string wait =
      "Waiting for the IPX server at localhost:2130 (Esc: play without it)\r\n$";
  EXPECT_EQ(req.substr(512, wait.size()), wait);

  plan.links = {};
  EXPECT_EQ(platform::dosbox::LoaderRequest(plan)[384], '\0');  // joins nothing
}

// A socket of the test's own on a port picked by the system.
struct Held {
  // With wanted at 0 the system picks the port, and getsockname then reads back which one it was.
  // The checks are non-fatal ones because GoogleTest's fatal ones cannot be used in a constructor.
  explicit Held(int type, int wanted = 0) {
    fd = ::socket(AF_INET, type, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(wanted));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A bound datagram socket already holds its port. A TCP one also has to listen, so that the
    // system completes connections to it without an accept; the null modem test relies on that.
    if (type == SOCK_STREAM) {
      EXPECT_EQ(::listen(fd, 4), 0);
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  // Gives the port back, at the end of the scope or earlier through the reset of an optional.
  ~Held() { ::close(fd); }
  int fd = -1;
  int port = 0;
};

TEST(LinkPorts, APortThisMachineIsToListenOnThatIsTakenIsNamed) {
  const Held tcp(SOCK_STREAM);
  const Held udp(SOCK_DGRAM);
  const std::string t = std::to_string(tcp.port), u = std::to_string(udp.port);
  // The port is held by the socket above, and the message names the variable that asked for it, so
  // the user knows which setting to change.
  EXPECT_EQ(links::CheckListenPorts(ParseOf({{"DOS_COM2", "nullmodem:listen:" + t}}).links),
            "DOS_COM2: TCP port " + t + " is in use");
  EXPECT_EQ(links::CheckListenPorts(ParseOf({{"DOS_COM4", "modem:" + t}}).links),
            "DOS_COM4: TCP port " + t + " is in use");
  // The IPX network this machine serves takes its port when it starts.
  EXPECT_EQ(links::CheckListenPorts(ParseOf({{"DOS_IPX", "serve:" + u}}).links), std::nullopt);
  links::ServedNetwork served;
  EXPECT_EQ(served.Serve(ParseOf({{"DOS_IPX", "serve:" + u}}).links, "/dev/null"),
            "DOS_IPX: UDP port " + u + " is in use");
  // A failed Serve leaves no port recorded, so 0 stands for no network served.
  EXPECT_EQ(served.Port(), 0);
  // Connecting to a port, or one that is free, is no matter.
  EXPECT_EQ(links::CheckListenPorts(ParseOf({{"DOS_COM1", "nullmodem:localhost:" + t},
                                             {"DOS_IPX", "localhost:" + u},
                                             {"DOS_COM3", "modem"}})
                                        .links),
            std::nullopt);
}

TEST(LinkPorts, TheServedNetworkLastsFromStartToStartAndLogsWhoJoins) {
  const platform::testing::TempDir scratch;
  const fs::path log = scratch.path() / "cache" / "ipx-relay.log";
  const int port = platform::testing::FreePort(SOCK_DGRAM);
  const links::Links l = ParseOf({{"DOS_IPX", "serve:" + std::to_string(port)}}).links;
  // Held by pointer so that the network can be ended before the test is, which the checks on the
  // port and the log need.
  auto served = std::make_unique<links::ServedNetwork>();
  ASSERT_EQ(served->Serve(l, log), std::nullopt);
  EXPECT_EQ(served->Port(), port);
  EXPECT_EQ(served->Serve({}, log), std::nullopt);  // links without one change nothing

  const ipxnet::Address at{0x7F000001, static_cast<std::uint16_t>(port)};
  const std::unique_ptr<ipxnet::Peer> a = ipxnet::Peer::Join(at, 5s);
  const std::unique_ptr<ipxnet::Peer> b = ipxnet::Peer::Join(at, 5s);
  ASSERT_TRUE(a && b);
  // The next start serves on: the machines that joined stay on.
  ASSERT_EQ(served->Serve(l, log), std::nullopt);
  std::optional<ipxnet::Bytes> got;
  // Datagrams may be lost, so both sides send again each round until b has received one, for 50
  // rounds at most. What a receives is drained and ignored.
  for (int i = 0; i < 50 && !got; ++i) {
    a->Send(a->To(ipxnet::kBroadcastNode, 0x4949, {'a'}));
    b->Send(b->To(ipxnet::kBroadcastNode, 0x4949, {'b'}));
    while (a->Receive(1ms)) {
    }
    got = b->Receive(20ms);
  }
  ASSERT_TRUE(got);
  // The payload ends the packet, so its last byte tells the sender: 'a' shows that b got the other
  // machine's broadcast and not its own.
  EXPECT_EQ(got->back(), 'a');
  served.reset();  // the run is over: the port is free again
  // The bind check in the constructor is the real test here: it fails if the network still holds
  // the port.
  const Held again(SOCK_DGRAM, port);
  EXPECT_EQ(again.port, port);

  // Each line after its time; a join for each machine.
  std::istringstream lines(platform::testing::Slurp(log));
  std::vector<std::string> events;
  for (std::string line; std::getline(lines, line);) {
    // Guards the fixed positions read below: the time fills characters 0 to 18, a space follows at
    // 19 and the event begins at 20.
    ASSERT_GT(line.size(), 20u);
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[19], ' ');
    // Takes the event's first word: for "serving" the next space is at 27, and 27 - 20 gives its 7
    // letters. With no further space the length is huge and substr stops at the end of the line.
    events.push_back(line.substr(20, line.find(' ', 20) - 20));
  }
  // A single "serving" for three successful Serve calls shows that the later ones did not restart
  // the network. "ending" is there because the log is read after the reset.
  EXPECT_EQ(events, (std::vector<std::string>{"serving", "join", "join", "ending"}));
}

TEST(LinkPorts, ANullModemCableWaitsForItsOtherSideUntilTheUserGivesUp) {
  // Optional, so that the listening side can go away halfway through while its port number is
  // kept.
  std::optional<Held> other(SOCK_STREAM);
  const int port = other->port;
  const links::Links l =
      ParseOf({{"DOS_COM2", "nullmodem:localhost:" + std::to_string(port)}}).links;
  std::vector<std::string> shown;
  // Records each text and answers false, which stands for the user giving up; without that answer
  // the second wait would have nothing to end it.
  auto status = [&](const std::string& text) {
    shown.push_back(text);
    return false;
  };
  // There: no wait, nothing shown.
  EXPECT_TRUE(links::WaitForListeners(l, status));
  EXPECT_TRUE(shown.empty());

  // With the listener closed, the same links now lead to a port where nobody answers.
  other.reset();
  const std::string where = "localhost:" + std::to_string(port);
  EXPECT_FALSE(links::WaitForListeners(l, status));
  // Exactly one text: the first false ends the wait. It names the port as COM2 and the host as
  // typed, not as resolved.
  EXPECT_EQ(shown, std::vector<std::string>{"COM2: waiting for the other side at " + where +
                                            " (Esc: play without it)"});
}

// IPX comes first and the ports follow by number, whatever the order of the variables. Hosts
// appear as typed, the default 213 is spelled out, and a modem without a port is named without
// one.
TEST(LinkSummary, NamesEachLinkForTheUser) {
  EXPECT_EQ(links::Summary(ParseOf({{"DOS_IPX", "serve"},
                                    {"DOS_COM1", "nullmodem:listen:5000"},
                                    {"DOS_COM2", "nullmodem:a.example:5001"},
                                    {"DOS_COM3", "modem"},
                                    {"DOS_COM4", "modem:2323"}})
                               .links),
            "DOSBox links: IPX server on UDP port 213; COM1 null modem on TCP port 5000; "
            "COM2 null modem to a.example:5001; COM3 modem; COM4 modem answering on TCP port "
            "2323");
  EXPECT_EQ(links::Summary(ParseOf({{"DOS_IPX", "a.example:2130"}}).links),
            "DOSBox links: IPX through a.example:2130 (DOSBox waits for its server)");
  // With no links even the "DOSBox links:" heading is left out.
  EXPECT_EQ(links::Summary({}), "");
}

}  // namespace
