// quorlin-sim's gateway on the network, called procedure by procedure over
// the core channel as any VXI-11 client would: connections served side by
// side, links and locks that go with their connection, every core-channel
// procedure, the interrupt channel and the reason bits.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/sim_process.h"
#include "app/bus_factory.h"
#include "gpib/byte_stream.h"
#include "gpib/status.h"
#include "gpib/timeout.h"
#include "gpib/vxi11/vxi11_rpc_client.h"
#include "support/why.h"
#include "vxi11_rpc.h"

namespace quorlin::test {
namespace {

using std::chrono::milliseconds;

// Speaks raw VXI-11 RPC to a simulator process started afresh by the fixture, on a port the system
// picks. CoreClient turns a core-channel procedure into a method that fills the parameter struct,
// checks the RPC status and hands back the gateway's answer. CreateLink comes before the calls
// that need a link: its response holds the lid they take, and it stores the port that Abort later
// connects to. Where a call has to block, a test runs it in std::async and acts from its own
// thread through another connection.
const std::string kIdn = "QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1\n";
constexpr unsigned kLong = 60000;  // ms: a wait only an event may end

int PortOf(const std::string& endpoint) { return std::stoi(endpoint.substr(endpoint.rfind(':') + 1)); }

// The error and reason are dropped: callers see only the descriptor, and must check for a negative
// one.
int Connect(int port) {
  int error = 0;
  std::string reason;
  return gpib::ConnectTcpSocket("127.0.0.1", port, std::chrono::steady_clock::now() + std::chrono::seconds(5), error,
                                reason);
}

// One core-channel connection, its calls made through rpcgen's stubs; a
// failed RPC is a test failure, the gateway's own error is returned.
class CoreClient {
 public:
  // A failed connection leaves client_ null instead of throwing. The other methods pass client_
  // straight to the stubs, so a test asserts ok() before it calls them.
  explicit CoreClient(int port) {
    int error = 0;
    const int fd = Connect(port);
    if (fd >= 0) client_ = gpib::vxi11::RpcClientOnSocket(fd, DEVICE_CORE, DEVICE_CORE_VERSION, error);
    // 65 s, five more than the longest timeout a test hands the gateway, so that the gateway's own
    // answer arrives before the RPC layer gives up waiting.
    if (client_ != nullptr) gpib::vxi11::SetRpcWait(client_, milliseconds(kLong + 5000));
  }
  ~CoreClient() { Close(); }
  // Two copies would both call clnt_destroy on the same handle.
  CoreClient(const CoreClient&) = delete;
  CoreClient& operator=(const CoreClient&) = delete;

  bool ok() const { return client_ != nullptr; }
  // Drops the connection as a client that dies does: no destroy_link.
  void Close() {
    if (client_ != nullptr) clnt_destroy(client_);
    // Null makes a second Close harmless: the destructor calls it again after a test has closed by
    // hand.
    client_ = nullptr;
  }

  Create_LinkResp CreateLink(const char* device, bool lock = false, unsigned lockTimeout = 0) {
    // rpcgen declares the string as plain char*, hence the cast; encoding the call only reads it.
    Create_LinkParms p{1234, lock, lockTimeout, const_cast<char*>(device)};
    Create_LinkResp r{};
    Expect(create_link_1(&p, &r, client_), "create_link");
    // Overwritten by each CreateLink, so abortPort() answers for the latest one.
    abortPort_ = r.abortPort;
    return r;
  }
  // Taken by value because the struct wants a writable pointer; the copy lives until the call has
  // returned. Only the error comes back, not the count of bytes the gateway took.
  int Write(int lid, std::string data, int flags = VXI11_FLAG_END, unsigned io = 2000) {
    Device_WriteParms p{lid, io, 0, flags, {static_cast<u_int>(data.size()), data.data()}};
    Device_WriteResp r{};
    Expect(device_write_1(&p, &r, client_), "device_write");
    return r.error;
  }
  struct Read {
    int error = 0;
    int reason = 0;
    std::string data;
  };
  // An absent term clears the flag, and the '\0' sent in its place then means nothing. Being
  // optional, term can still ask for '\0' as a real terminator.
  Read ReadData(int lid, unsigned size, std::optional<char> term = {}, unsigned io = 2000) {
    Device_ReadParms p{lid, size, io, 0, term ? VXI11_FLAG_TERMCHRSET : 0, term.value_or('\0')};
    Device_ReadResp r{};
    Expect(device_read_1(&p, &r, client_), "device_read");
    // The explicit length keeps zero bytes in the data. The copy must be made before xdr_free,
    // which releases the buffer that decoding allocated.
    Read out{r.error, r.reason, std::string(r.data.data_val, r.data.data_len)};
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), &r);
    return out;
  }
  Device_ReadStbResp ReadStb(int lid) {
    Device_GenericParms p{lid, 0, 0, 2000};
    Device_ReadStbResp r{};
    Expect(device_readstb_1(&p, &r, client_), "device_readstb");
    return r;
  }
  // device_trigger, device_clear, device_remote, device_local.
  int Generic(enum clnt_stat (*call)(Device_GenericParms*, Device_Error*, CLIENT*), int lid, int flags = 0) {
    Device_GenericParms p{lid, flags, 0, 2000};
    Device_Error r{};
    Expect(call(&p, &r, client_), "a generic procedure");
    return r.error;
  }
  // Without VXI11_FLAG_WAITLOCK a lock held elsewhere is refused at once; with it the gateway
  // waits up to lockTimeout milliseconds first.
  int Lock(int lid, int flags = 0, unsigned lockTimeout = 0) {
    Device_LockParms p{lid, flags, lockTimeout};
    Device_Error r{};
    Expect(device_lock_1(&p, &r, client_), "device_lock");
    return r.error;
  }
  int Unlock(int lid) {
    Device_Error r{};
    Expect(device_unlock_1(&lid, &r, client_), "device_unlock");
    return r.error;
  }
  int EnableSrq(int lid, bool enable, std::string handle) {
    Device_EnableSrqParms p{lid, enable, {static_cast<u_int>(handle.size()), handle.data()}};
    Device_Error r{};
    Expect(device_enable_srq_1(&p, &r, client_), "device_enable_srq");
    return r.error;
  }
  std::pair<int, std::string> Docmd(int lid, int command, int dataSize, std::string data) {
    // dataSize is the size of one item, not the length of data: three command bytes go with 1, a
    // two-byte number with 2. The true before it declares network byte order, so the bytes {0, 1}
    // stand for 1.
    Device_DocmdParms p{lid, 0, 2000, 0, command, true, dataSize, {static_cast<u_int>(data.size()), data.data()}};
    Device_DocmdResp r{};
    Expect(device_docmd_1(&p, &r, client_), "device_docmd");
    std::pair<int, std::string> out{r.error, std::string(r.data_out.data_out_val, r.data_out.data_out_len)};
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_DocmdResp), &r);
    return out;
  }
  int CreateInterruptChannel(unsigned host, unsigned port, int family = DEVICE_TCP) {
    // The host goes in host byte order, INADDR_LOOPBACK without htonl, because XDR does the
    // conversion on the wire.
    Device_RemoteFunc p{host, port, DEVICE_INTR, DEVICE_INTR_VERSION, family};
    Device_Error r{};
    Expect(create_intr_chan_1(&p, &r, client_), "create_intr_chan");
    return r.error;
  }
  int DestroyInterruptChannel() {
    Device_Error r{};
    Expect(destroy_intr_chan_1(nullptr, &r, client_), "destroy_intr_chan");
    return r.error;
  }
  int DestroyLink(int lid) {
    Device_Error r{};
    Expect(destroy_link_1(&lid, &r, client_), "destroy_link");
    return r.error;
  }
  int abortPort() const { return abortPort_; }

 private:
  // EXPECT, not ASSERT: the calling method still has to return a value, and after a failed RPC it
  // goes on with its zero-initialised response. That reads as no error, so the failure recorded
  // here is what tells the two apart.
  void Expect(enum clnt_stat status, const char* what) {
    EXPECT_EQ(status, RPC_SUCCESS) << what << ": " << clnt_sperrno(status);
  }
  CLIENT* client_ = nullptr;
  int abortPort_ = 0;
};

// Needs a connection of its own because the core connection is busy with the very call to be
// ended. Returns the gateway's error, or -1 if no client could be made or the RPC failed, which a
// test expecting VXI11_NO_ERROR cannot mistake for success.
int Abort(int abortPort, int lid) {
  int error = 0;
  CLIENT* client = gpib::vxi11::RpcClientOnSocket(Connect(abortPort), DEVICE_ASYNC, DEVICE_ASYNC_VERSION, error);
  if (client == nullptr) return -1;
  Device_Error r{};
  const enum clnt_stat status = device_abort_1(&lid, &r, client);
  clnt_destroy(client);
  return status == RPC_SUCCESS ? r.error : -1;
}

class Vxi11GatewaySimTest : public ::testing::Test {
 protected:
  int Start(std::vector<std::string> extra = {}) {
    // Port 0 lets the system choose a free port, read back from endpoint() once the simulator
    // runs. Staying out of the portmapper leaves the machine's single registration alone.
    std::vector<std::string> args = {"--vxi11", "127.0.0.1:0", "--no-portmapper"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result<void> started = sim_.Start(args);
    EXPECT_TRUE(started) << Why(started);
    // On failure 0 is returned with the failure already recorded; the test then stops at its first
    // connection check.
    return started ? PortOf(sim_.endpoint()) : 0;
  }
  adapter::SimProcess sim_;
};

// A connection that stops in the middle of its record holds up nobody: the
// driver's identification query goes through beside it.
TEST_F(Vxi11GatewaySimTest, AHalfSentRecordStallsNoOtherClient) {
  const int port = Start();
  const int stalled = Connect(port);
  ASSERT_GE(stalled, 0);
  const unsigned char halfRecord[] = {0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
  // MSG_NOSIGNAL turns a connection closed by the gateway into an error from send, instead of a
  // SIGPIPE that would kill the test program.
  ASSERT_EQ(send(stalled, halfRecord, sizeof halfRecord, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof halfRecord));
  Result<std::unique_ptr<gpib::Bus>> opened = MakeBus("vxi11:127.0.0.1,port=" + std::to_string(port));
  ASSERT_TRUE(opened) << Why(opened);
  const std::unique_ptr<gpib::Bus>& bus = *opened;
  const int ud = bus->ibdev(0, 16, 0, gpib::TimeoutCodeAtLeast(std::chrono::seconds(3)), 1, 0);
  ASSERT_GE(ud, 0) << bus->cause();
  ASSERT_EQ(bus->ibwrt(ud, "IDN?;", 5) & gpib::ERR, 0) << bus->cause();
  char reply[100];
  ASSERT_EQ(bus->ibrd(ud, reply, sizeof reply) & gpib::ERR, 0) << bus->cause();
  // ibrd writes no terminating zero, so the string is cut to the count in ibcntl.
  EXPECT_EQ(std::string(reply, static_cast<std::size_t>(bus->status().ibcntl)), kIdn);
  // Closed only now: the half-sent record has to stay pending during the whole query above.
  close(stalled);
}

// 300 clients drop their connections without destroy_link: their links go
// with them, so links are still to be had (the gateway keeps 256 at most).
TEST_F(Vxi11GatewaySimTest, LinksOfDroppedConnectionsAreFreed) {
  const int port = Start();
  for (int i = 0; i < 300; ++i) {
    // Destroyed at the end of each pass, which drops the connection. If links outlived it, the
    // pass with i = 256 would be the first refused.
    CoreClient client(port);
    ASSERT_TRUE(client.ok()) << i;
    ASSERT_EQ(client.CreateLink("gpib0,16").error, VXI11_NO_ERROR) << i;
  }
  CoreClient client(port);
  ASSERT_TRUE(client.ok());
  const auto link = client.CreateLink("gpib0,16");
  EXPECT_EQ(link.error, VXI11_NO_ERROR);
  // A query and its reply show that the link works, not merely that one was handed out.
  EXPECT_EQ(client.Write(link.lid, "IDN?;"), VXI11_NO_ERROR);
  EXPECT_EQ(client.ReadData(link.lid, 100).data, kIdn);
}

TEST_F(Vxi11GatewaySimTest, EveryCoreChannelProcedureIsServed) {
  // With instant timeouts the read below that finds no reply fails at once instead of after its
  // 2000 ms.
  const int port = Start({"--instant-timeouts"});
  CoreClient client(port);
  ASSERT_TRUE(client.ok());
  const int lid = client.CreateLink("gpib0,16").lid;
  EXPECT_EQ(client.ReadStb(lid).stb, 0);
  ASSERT_EQ(client.Write(lid, "IDN?;"), VXI11_NO_ERROR);
  // The status byte shows 16 while a reply waits unread. The clear that follows discards the
  // reply, so the byte returns to 0 and the next read finds nothing.
  EXPECT_EQ(client.ReadStb(lid).stb, 16);
  EXPECT_EQ(client.Generic(device_clear_1, lid), VXI11_NO_ERROR);
  EXPECT_EQ(client.ReadStb(lid).stb, 0);
  EXPECT_EQ(client.ReadData(lid, 100).error, VXI11_IO_TIMEOUT);
  EXPECT_EQ(client.Generic(device_trigger_1, lid), VXI11_NO_ERROR);
  EXPECT_EQ(client.Generic(device_remote_1, lid), VXI11_NO_ERROR);
  EXPECT_EQ(client.Generic(device_local_1, lid), VXI11_NO_ERROR);
  EXPECT_EQ(client.Lock(lid), VXI11_NO_ERROR);
  // Locks do not nest: the link that holds the lock is refused a second one, and a single unlock
  // frees it.
  EXPECT_EQ(client.Lock(lid), VXI11_DEVICE_LOCKED);
  EXPECT_EQ(client.Unlock(lid), VXI11_NO_ERROR);
  EXPECT_EQ(client.Unlock(lid), VXI11_NO_LOCK_HELD);
  EXPECT_EQ(client.EnableSrq(lid, true, "link 1"), VXI11_NO_ERROR);
  EXPECT_EQ(client.Docmd(lid, VXI11_DOCMD_SEND_COMMAND, 1, "\x14").first, VXI11_OPERATION_NOT_SUPPORTED);
  // The interface link: its bus status, and a device clear sent as bus commands.
  const auto bus = client.CreateLink("gpib0");
  ASSERT_EQ(bus.error, VXI11_NO_ERROR);
  // Braces build a string of the two bytes 0 and 1; a plain literal beginning with a zero byte
  // would end there.
  EXPECT_EQ(client.Docmd(bus.lid, VXI11_DOCMD_BUS_STATUS, 2, std::string{0, 1}),
            std::make_pair(int{VXI11_NO_ERROR}, std::string{0, 1}));
  // Leaves a reply waiting, so that the status byte of 0 after the bus commands proves they
  // reached the analyzer. The gateway answers with the command bytes it was sent.
  ASSERT_EQ(client.Write(lid, "IDN?;"), VXI11_NO_ERROR);
  EXPECT_EQ(client.Docmd(bus.lid, VXI11_DOCMD_SEND_COMMAND, 1, "\x3F\x30\x04"),
            std::make_pair(int{VXI11_NO_ERROR}, std::string("\x3F\x30\x04")));
  EXPECT_EQ(client.ReadStb(lid).stb, 0);
  EXPECT_EQ(client.ReadStb(bus.lid).error, VXI11_OPERATION_NOT_SUPPORTED);
  EXPECT_EQ(client.DestroyLink(bus.lid), VXI11_NO_ERROR);
  EXPECT_EQ(client.DestroyLink(lid), VXI11_NO_ERROR);
  EXPECT_EQ(client.DestroyLink(lid), VXI11_INVALID_LINK);
}

// The gateway calls back only the host that asked, over TCP.
TEST_F(Vxi11GatewaySimTest, TheInterruptChannelIsMadeAsTheDescriptionSays) {
  const int port = Start();
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Must come before the channel is requested, since the gateway connects during that call. The
  // kernel completes the connection from the backlog, so one thread can make the request first and
  // accept afterwards.
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  // Reads back the port the system chose for the zero in address; ntohs then gives the host order
  // that CreateInterruptChannel takes.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const unsigned callBack = ntohs(address.sin_port);
  CoreClient client(port);
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(client.DestroyInterruptChannel(), VXI11_CHANNEL_NOT_ESTABLISHED);
  // Neither this refusal nor the next may leave a channel behind, or the valid request after them
  // would be answered as already established.
  EXPECT_EQ(client.CreateInterruptChannel(INADDR_LOOPBACK, callBack, DEVICE_UDP), VXI11_OPERATION_NOT_SUPPORTED);
  EXPECT_EQ(client.CreateInterruptChannel(0x0A000001, callBack), VXI11_PARAMETER_ERROR);  // 10.0.0.1: elsewhere
  EXPECT_EQ(client.CreateInterruptChannel(INADDR_LOOPBACK, callBack), VXI11_NO_ERROR);
  const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  EXPECT_GE(accepted, 0);
  EXPECT_EQ(client.CreateInterruptChannel(INADDR_LOOPBACK, callBack), VXI11_CHANNEL_ALREADY_ESTABLISHED);
  EXPECT_EQ(client.DestroyInterruptChannel(), VXI11_NO_ERROR);
  char byte = 0;
  // recv blocks until the peer closes in good order, which it reports as 0.
  EXPECT_EQ(recv(accepted, &byte, 1, 0), 0);  // the gateway closed it
  EXPECT_EQ(client.DestroyInterruptChannel(), VXI11_CHANNEL_NOT_ESTABLISHED);
  close(accepted);
  close(listener);
  // Nobody listens there any more.
  EXPECT_EQ(client.CreateInterruptChannel(INADDR_LOOPBACK, callBack), VXI11_CHANNEL_NOT_ESTABLISHED);
}

// A lock is the connection's: another one is refused until it closes.
TEST_F(Vxi11GatewaySimTest, ALockGoesWithItsConnection) {
  const int port = Start();
  auto holder = std::make_unique<CoreClient>(port);
  CoreClient other(port);
  ASSERT_TRUE(holder->ok() && other.ok());
  // "inst0" and "gpib0,16" lead to the same analyzer, so a lock taken through one name shuts out a
  // link opened under the other.
  const int held = holder->CreateLink("inst0").lid;
  const int lid = other.CreateLink("gpib0,16").lid;
  ASSERT_EQ(holder->Lock(held), VXI11_NO_ERROR);
  EXPECT_EQ(other.Write(lid, "POIN?;"), VXI11_DEVICE_LOCKED);
  EXPECT_EQ(other.Lock(lid, VXI11_FLAG_WAITLOCK, 50), VXI11_DEVICE_LOCKED);
  // Until get() returns, only this task may use other: its RPC handle carries one call at a time.
  auto waiting = std::async(std::launch::async, [&] { return other.Lock(lid, VXI11_FLAG_WAITLOCK, kLong); });
  EXPECT_EQ(waiting.wait_for(milliseconds(100)), std::future_status::timeout);
  holder->Close();
  EXPECT_EQ(waiting.get(), VXI11_NO_ERROR);
  EXPECT_EQ(other.Write(lid, "POIN?;"), VXI11_NO_ERROR);
  // 201 points, 2.01 times ten squared.
  EXPECT_EQ(other.ReadData(lid, 100).data, "+2.01000000000000E+002\n");
}

// A read nobody answers keeps the bus for its timeout in real time, as a
// gateway's does; only the abort channel ends it sooner. --instant-timeouts
// answers it at once.
TEST_F(Vxi11GatewaySimTest, ATimedOutReadIsWaitedOutUnlessTimeoutsAreInstant) {
  for (const bool instant : {false, true}) {
    SCOPED_TRACE(instant ? "instant" : "real time");
    const int port = Start(instant ? std::vector<std::string>{"--instant-timeouts"} : std::vector<std::string>{});
    CoreClient reader(port);
    CoreClient writer(port);
    ASSERT_TRUE(reader.ok() && writer.ok());
    const int waits = reader.CreateLink("gpib0,16").lid;
    const int writes = writer.CreateLink("gpib0,16").lid;
    // No query was written, so no reply can arrive and the read stays pending for its full
    // timeout.
    auto read = std::async(std::launch::async, [&] { return reader.ReadData(waits, 100, {}, kLong); });
    if (instant) {
      EXPECT_EQ(read.get().error, VXI11_IO_TIMEOUT);
      EXPECT_EQ(writer.Write(writes, "POIN 51;", VXI11_FLAG_END, 100), VXI11_NO_ERROR);
    } else {
      EXPECT_EQ(read.wait_for(milliseconds(100)), std::future_status::timeout);
      // The writer's 100 ms run out while the pending read still holds the bus.
      EXPECT_EQ(writer.Write(writes, "POIN 51;", VXI11_FLAG_END, 100), VXI11_IO_TIMEOUT);
      EXPECT_EQ(Abort(reader.abortPort(), waits), VXI11_NO_ERROR);
      // Waiting for the aborted read to return ensures the bus is free before the same write is
      // tried again.
      EXPECT_EQ(read.get().error, VXI11_ABORT);
      EXPECT_EQ(writer.Write(writes, "POIN 51;", VXI11_FLAG_END, 100), VXI11_NO_ERROR);
    }
    // The next pass starts sim_ again with other arguments.
    sim_.Stop();
  }
}

TEST_F(Vxi11GatewaySimTest, ReadsReportEndAndTheTerminationCharacterTogether) {
  const int port = Start();
  CoreClient client(port);
  ASSERT_TRUE(client.ok());
  const int lid = client.CreateLink("gpib0,16").lid;
  ASSERT_EQ(client.Write(lid, "IDN?;"), VXI11_NO_ERROR);
  // The reply's 42 bytes end in '\n', so its last byte both matches the terminator and carries
  // END. Asking for 1000 keeps the byte count from ending the read, and the exact comparison would
  // show any further reason bit.
  const auto r = client.ReadData(lid, 1000, '\n');
  EXPECT_EQ(r.data, kIdn);
  EXPECT_EQ(r.reason, VXI11_REASON_END | VXI11_REASON_CHR);
}

}  // namespace
}  // namespace quorlin::test
