// The relay's decisions on a virtual clock: machines that play DOSBox's
// side of IPXNET (they answer pings at once) join, exchange broadcasts and
// packets, fall silent and come back; malformed and hostile packets are
// dropped with nothing sent to anyone, and an address that did not ask gets
// no more than it was sent.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ipxrelay/relay.h"

namespace {

using ipxnet::Address;
using ipxnet::Bytes;
using ipxrelay::Datagram;
using ipxrelay::Drop;
using ipxrelay::Millis;
using ipxrelay::Out;
using namespace std::chrono_literals;

constexpr Address kRelay{0xC0000201, 213};  // 192.0.2.1

Address Home(int i) {
  return {0xC6336400u + static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(40000 + i)};
}

Bytes Payload(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

struct Machine {
  Address at;
  ipxnet::Client ipx;
  bool answersPings = true;
  std::vector<std::string> got;  // payloads of the packets that reached it
  std::vector<Bytes> raw;        // every datagram that reached it
};

class RelayTest : public ::testing::Test {
 protected:
  Machine& Add(Address at) {
    machines_[at] = Machine{at, {}, true, {}, {}};
    return machines_[at];
  }
  // A machine that has joined and is on: registered, then a first packet
  // (a broadcast nobody hears yet), whose ping it answers at once.
  Machine& On(int i) {
    Machine& m = Add(Home(i));
    Send(m, ipxnet::Registration());
    EXPECT_TRUE(m.ipx.Joined());
    Send(m, m.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("hello")));
    return m;
  }
  void Send(Machine& m, const Bytes& d) { SendFrom(m.at, d); }
  void SendFrom(const Address& from, const Bytes& d) {
    Out out;
    relay_.Receive(from, d, now_, out);
    Deliver(out);
  }
  // The time passes: every tick the relay asks for is taken.
  void Wait(Millis d) {
    const Millis until = now_ + d;
    while (relay_.NextTick() <= until) {
      now_ = std::max(now_, relay_.NextTick());
      Out out;
      relay_.Tick(now_, out);
      Deliver(out);
    }
    now_ = until;
  }
  // Each datagram to the machine it is for; the answers to pings go back
  // at once.
  void Deliver(Out& out) {
    for (std::string& line : out.log) log_.push_back(std::move(line));
    for (std::size_t i = 0; i < out.send.size(); ++i) {
      const Datagram d = out.send[i];
      sent_.push_back(d);
      const auto it = machines_.find(d.to);
      if (it == machines_.end()) continue;
      Machine& m = it->second;
      m.raw.push_back(d.bytes);
      Bytes reply;
      switch (m.ipx.Take(d.bytes, reply)) {
        case ipxnet::Client::Got::kAnswered:
          if (m.answersPings) {
            Out more;
            relay_.Receive(m.at, reply, now_, more);
            Deliver(more);
          }
          break;
        case ipxnet::Client::Got::kPacket:
          m.got.emplace_back(d.bytes.begin() + ipxnet::kHeaderSize, d.bytes.end());
          break;
        default:
          break;
      }
    }
  }
  // What was sent to an address since the last look.
  std::vector<Datagram> SentTo(const Address& a) {
    std::vector<Datagram> to;
    for (const Datagram& d : sent_)
      if (d.to == a) to.push_back(d);
    return to;
  }

  ipxrelay::Limits limits_;
  ipxrelay::Relay relay_{kRelay, limits_, 7};
  Millis now_{5'000'000};
  std::map<Address, Machine> machines_;
  std::vector<Datagram> sent_;
  std::vector<std::string> log_;
};

TEST_F(RelayTest, AMachineGetsItsNodeAndIsOnOnceItHasAnsweredAPing) {
  Machine& a = On(1);
  const std::vector<Datagram> toA = SentTo(a.at);
  ASSERT_EQ(toA.size(), 2u);
  // The answer: 30 bytes naming the machine's node, from the relay's.
  const ipxnet::Header answer = *ipxnet::ReadHeader(toA[0].bytes);
  EXPECT_EQ(toA[0].bytes.size(), ipxnet::kHeaderSize);
  EXPECT_EQ(answer.destNode, ipxnet::NodeOf(a.at));
  EXPECT_EQ(answer.srcNode, ipxnet::NodeOf(kRelay));
  EXPECT_EQ(answer.srcNetwork, 1u);
  EXPECT_EQ(a.ipx.Self(), ipxnet::NodeOf(a.at));
  EXPECT_TRUE(ipxnet::IsPing(*ipxnet::ReadHeader(toA[1].bytes)));
  EXPECT_EQ(relay_.On(), 1u);
  EXPECT_EQ(log_,
            (std::vector<std::string>{"join 198.51.100.1:40001 node c6:33:64:01:9c:41, 1 on"}));

  // One that joins and says nothing is pinged after 6 s, and is on then;
  // until then it is sent nothing, and a's broadcast did not reach it.
  Machine& b = Add(Home(2));
  Send(b, ipxnet::Registration());
  Send(a, a.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("early")));
  Wait(5999ms);
  EXPECT_EQ(SentTo(b.at).size(), 1u);
  EXPECT_EQ(relay_.On(), 1u);
  Wait(1ms);
  EXPECT_EQ(relay_.On(), 2u);
  Send(a, a.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("now")));
  EXPECT_EQ(b.got, std::vector<std::string>{"now"});
  EXPECT_EQ(log_.back(), "join 198.51.100.2:40002 node c6:33:64:02:9c:42, 2 on");
}

TEST_F(RelayTest, SixteenMachinesHearEachOthersBroadcastsAndEachItsOwnPackets) {
  std::vector<Machine*> all;
  for (int i = 1; i <= 16; ++i) all.push_back(&On(i));
  for (Machine* m : all) {
    const std::string text = "from " + ipxnet::Text(m->at);
    Send(*m, m->ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload(text)));
  }
  for (Machine* m : all) {
    ASSERT_EQ(m->got.size(), 15u) << ipxnet::Text(m->at);
    for (Machine* other : all) {
      const bool heard =
          std::count(m->got.begin(), m->got.end(), "from " + ipxnet::Text(other->at));
      EXPECT_EQ(heard, other != m);
    }
  }
  // A packet to one node reaches that machine alone.
  for (Machine* m : all) m->got.clear();
  Send(*all[3], all[3]->ipx.To(all[9]->ipx.Self(), 0x4949, Payload("just you")));
  for (Machine* m : all)
    EXPECT_EQ(m->got,
              m == all[9] ? std::vector<std::string>{"just you"} : std::vector<std::string>{});
  EXPECT_EQ(relay_.On(), 16u);
}

// Every packet here is dropped and counted, and nobody is sent anything.
TEST_F(RelayTest, MalformedAndHostilePacketsAreDroppedAndCounted) {
  Machine& a = On(1);
  Machine& b = On(2);
  Machine& pending = Add(Home(3));
  Send(pending, ipxnet::Registration());  // joined, not yet on
  const Address stranger = Home(9);
  auto with = [&](Bytes d, std::size_t at, std::uint8_t v) {
    d[at] = v;
    return d;
  };
  const Bytes good = a.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("game data"));
  Bytes oversized = a.ipx.To(ipxnet::kBroadcastNode, 0x4949, Bytes(ipxnet::kMaxPacket - 30, 'x'));
  oversized.push_back(0);
  oversized[2] = static_cast<std::uint8_t>(oversized.size() >> 8);
  oversized[3] = static_cast<std::uint8_t>(oversized.size());
  struct Case {
    const char* what;
    Address from;
    Bytes datagram;
    Drop drop;
  };
  const Case cases[] = {
      {"empty", a.at, {}, Drop::kShort},
      {"a header less a byte", a.at, Bytes(good.begin(), good.begin() + 29), Drop::kShort},
      {"one byte more than DOSBox takes", a.at, oversized, Drop::kOversized},
      {"a length field a byte short", a.at, with(good, 3, good[3] - 1), Drop::kLength},
      {"a length field a byte long", a.at, with(good, 3, good[3] + 1), Drop::kLength},
      {"a checksum in the checksum field", a.at, with(good, 1, 0x12), Drop::kChecksum},
      {"b's node as the source", a.at, b.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("forged")),
       Drop::kSpoofed},
      {"a's packet from elsewhere", stranger, good, Drop::kUnknown},
      {"a ping answer for b's ping from a", a.at,
       ipxnet::PingAnswer(ipxnet::NodeOf(kRelay), ipxnet::NodeOf(b.at)), Drop::kSpoofed},
      {"to a node nobody has", a.at, a.ipx.To(ipxnet::NodeOf(Home(7)), 0x4949, Payload("x")),
       Drop::kUndeliverable},
      {"to a machine not yet on", a.at, a.ipx.To(ipxnet::NodeOf(pending.at), 0x4949, Payload("x")),
       Drop::kUndeliverable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = sent_.size();
    const std::uint64_t dropped = relay_.Dropped(c.drop);
    SendFrom(c.from, c.datagram);
    EXPECT_EQ(sent_.size(), before);
    EXPECT_EQ(relay_.Dropped(c.drop), dropped + 1);
  }
  EXPECT_TRUE(b.got.empty());
  EXPECT_EQ(relay_.Places(), 3u);  // the stranger got no place

  // The counts since the last such line, once a minute at most.
  auto counts = [&] {
    std::vector<std::string> lines;
    for (const std::string& l : log_)
      if (l.starts_with("dropped: ")) lines.push_back(l);
    log_.clear();
    return lines;
  };
  Wait(1ms);
  EXPECT_EQ(counts(), std::vector<std::string>{
                          "dropped: 2 short, 1 oversized, 2 with a wrong length, 1 with a "
                          "checksum, 2 from a forged source, 1 from no machine on, 2 to no "
                          "machine on"});
  SendFrom(a.at, {});
  Wait(59s);
  EXPECT_EQ(counts(), std::vector<std::string>{});
  Wait(1s);
  EXPECT_EQ(counts(), std::vector<std::string>{"dropped: 1 short"});
}

TEST_F(RelayTest, AFloodOfRegistrationsFillsThePlacesAndNoMoreAndIsNeverForwarded) {
  Machine& a = On(1);
  // From a thousand addresses (forged, nobody answers there).
  std::size_t answered = 0;
  for (int i = 0; i < 1000; ++i) {
    const Address forged{0x0A000000u + static_cast<std::uint32_t>(i), 5000};
    const std::size_t before = sent_.size();
    SendFrom(forged, ipxnet::Registration());
    for (std::size_t s = before; s < sent_.size(); ++s) {
      EXPECT_EQ(sent_[s].to, forged);
      EXPECT_LE(sent_[s].bytes.size(), ipxnet::Registration().size());
      ++answered;
    }
  }
  EXPECT_EQ(relay_.Places(), limits_.clients);
  EXPECT_EQ(answered, limits_.clients - 1);
  EXPECT_EQ(relay_.Dropped(Drop::kFull), 1000 - (limits_.clients - 1));
  // a's game goes to nobody that only registered.
  const std::size_t before = sent_.size();
  Send(a, a.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("game")));
  EXPECT_EQ(sent_.size(), before);

  // The forged places are given up after two pings each, and a real player
  // joins.
  Wait(limits_.firstPing + 2 * limits_.retry);
  EXPECT_EQ(relay_.Places(), 1u);
  EXPECT_EQ(relay_.Dropped(Drop::kUnconfirmed), limits_.clients - 1);
  std::map<Address, int> toForged;
  for (const Datagram& d : sent_)
    if (d.to != a.at) ++toForged[d.to];
  for (const auto& [to, n] : toForged) EXPECT_EQ(n, 3) << ipxnet::Text(to);  // answer, two pings
  Machine& b = On(2);
  Send(a, a.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("welcome")));
  EXPECT_EQ(b.got, std::vector<std::string>{"welcome"});

  // From one address, a flood of registrations holds one place, and its
  // answers stop at the machine's rate.
  const Address one = Home(5);
  const std::size_t sentBefore = sent_.size();
  for (int i = 0; i < 2000; ++i) SendFrom(one, ipxnet::Registration());
  EXPECT_EQ(relay_.Places(), 3u);
  EXPECT_EQ(sent_.size() - sentBefore, static_cast<std::size_t>(limits_.packetsPerSecond));
}

TEST_F(RelayTest, AMachinePastItsRateOfPacketsOrBytesLosesTheRestForThatSecond) {
  Machine& a = On(1);
  Machine& b = On(2);
  a.got.clear();
  b.got.clear();
  struct Case {
    std::size_t size, passed;
  };
  // The bucket of packets, then the bucket of bytes, is the bound.
  const Case cases[] = {{40, 500}, {1424, 256 * 1024 / 1424}};
  for (const Case& c : cases) {
    Wait(1s);
    b.got.clear();
    const Bytes d = a.ipx.To(ipxnet::kBroadcastNode, 0x4949, Bytes(c.size - 30, 'p'));
    for (int i = 0; i < 1000; ++i) Send(a, d);
    EXPECT_EQ(b.got.size(), c.passed) << c.size;
  }
  // A second later the machine is heard again; its peer was never limited.
  Wait(1s);
  b.got.clear();
  Send(a, a.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("again")));
  Send(b, b.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("me too")));
  EXPECT_EQ(b.got, std::vector<std::string>{"again"});
  EXPECT_EQ(a.got, std::vector<std::string>{"me too"});
}

TEST_F(RelayTest, AnIdleMachineIsPingedEveryTenSecondsAndOneThatFallsSilentLeaves) {
  Machine& a = On(1);
  Machine& b = On(2);
  const std::size_t before = SentTo(b.at).size();
  Wait(5min);
  // Pings only, ten seconds apart, and both are still on.
  const std::vector<Datagram> toB = SentTo(b.at);
  EXPECT_EQ(toB.size() - before, 30u);
  for (std::size_t i = before; i < toB.size(); ++i)
    EXPECT_TRUE(ipxnet::IsPing(*ipxnet::ReadHeader(toB[i].bytes)));
  EXPECT_EQ(relay_.On(), 2u);

  // A machine that talks is not pinged meanwhile.
  const std::size_t talking = SentTo(a.at).size();
  for (int i = 0; i < 60; ++i) {
    Wait(1s);
    Send(a, a.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("tick")));
  }
  EXPECT_EQ(SentTo(a.at).size(), talking);

  // b stops answering: after 40 s of silence it leaves, and is sent
  // nothing more.
  b.answersPings = false;
  log_.clear();
  Wait(39s);
  EXPECT_EQ(relay_.On(), 2u);
  Wait(1s);
  EXPECT_EQ(relay_.On(), 1u);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "leave 198.51.100.2:40002 node c6:33:64:02:9c:42 (silent for 40 s), 1 on"}));
  const std::size_t left = SentTo(b.at).size();
  Send(a, a.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("anyone?")));
  Wait(1min);
  EXPECT_EQ(SentTo(b.at).size(), left);
}

TEST_F(RelayTest, AMachineThatLeftIsOnAgainWhenItRejoinsOrWhenItSendsNamingItself) {
  Machine& a = On(1);
  Machine& b = On(2);
  b.answersPings = false;
  Wait(40s);
  ASSERT_EQ(relay_.On(), 1u);
  b.answersPings = true;

  // It registers again (a new DOSBox at the same address).
  b.ipx = ipxnet::Client();
  Send(b, ipxnet::Registration());
  Send(b, b.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("back")));
  EXPECT_EQ(relay_.On(), 2u);
  Send(a, a.ipx.To(b.ipx.Self(), 0x4949, Payload("hi b")));
  EXPECT_EQ(b.got.back(), "hi b");

  // It is dropped again, and its DOSBox, which never knew, sends on: its
  // first packet is not forwarded, the ping that it draws is answered, and
  // it is on.
  b.answersPings = false;
  Wait(40s);
  b.answersPings = true;
  a.got.clear();
  Send(b, b.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("still here")));
  EXPECT_TRUE(a.got.empty());
  EXPECT_EQ(relay_.On(), 2u);
  Send(b, b.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("still here")));
  EXPECT_EQ(a.got, std::vector<std::string>{"still here"});
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                          [](const std::string& l) { return l.starts_with("join 198.51.100.2"); }),
            3);
}

TEST_F(RelayTest, TheLastLineSaysWhoWasOnWhatWentThroughAndWhatWasDropped) {
  Machine& a = On(1);
  On(2);
  Send(a, a.ipx.To(ipxnet::kBroadcastNode, 0x4949, Payload("one")));
  SendFrom(Home(8), Bytes(3, 0));
  Out out;
  relay_.Finish(out);
  EXPECT_EQ(out.log,
            (std::vector<std::string>{"ending with 2 on; packets forwarded: 1; dropped: 1 short"}));
}

}  // namespace
