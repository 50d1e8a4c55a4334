#include <cstring>
#include <gtest/gtest.h>

#include "desktop/frame.h"
#include "desktop/handle.h"
#include "desktop/receiver.h"

using namespace win32::desktop;

TEST(DesktopFrames, EveryPayloadKindRoundTrips)
{
    MessageRequest m{0xC001, 2, 0xFFFFFFFFFFFFFFFFull, 0xdeadbeef, std::string("a\0b", 3)};
    MessageRequest decoded_m;
    ASSERT_TRUE(decode(encode(m), decoded_m));
    EXPECT_EQ(decoded_m, m);
    m.text.reset();
    ASSERT_TRUE(decode(encode(m), decoded_m));
    EXPECT_EQ(decoded_m, m) << "a null text stays null, not empty";

    for (const FindRequest& f : {FindRequest{"#32770", "Quorvel"}, FindRequest{std::nullopt, ""}, FindRequest{"x", std::nullopt}}) {
        FindRequest decoded;
        ASSERT_TRUE(decode(encode(f), decoded));
        EXPECT_EQ(decoded, f);
    }

    Reply r{Status::hung, -7, "text", {{make_handle(3, 0x20000), 41, 42, "#32770", "Quorvel"}, {1, 2, 3, "", ""}}};
    Reply decoded_r;
    ASSERT_TRUE(decode(encode(r), decoded_r));
    EXPECT_EQ(decoded_r, r);

    std::int32_t id = 0;
    ASSERT_TRUE(decode_child(encode_child(-1), id));
    EXPECT_EQ(id, -1);
}

TEST(DesktopFrames, HeaderIsRefusedWhenAnyFieldIsWrong)
{
    const std::string good = frame(Kind::send, 9, make_handle(2, 0x20004), "");
    Header h;
    ASSERT_TRUE(decode_header(good.data(), h));
    EXPECT_EQ(h.kind, Kind::send);
    EXPECT_EQ(h.id, 9u);
    EXPECT_EQ(h.window, make_handle(2, 0x20004));

    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        std::size_t size;
    };
    const Case cases[] = {
        {"magic", 0, 0x4451, 2},
        {"version", 2, 2, 1},
        {"kind zero", 3, 0, 1},
        {"unknown kind", 3, 7, 1},
        {"unknown high kind", 3, 0x81, 1},
        {"over-long", 4, static_cast<std::uint32_t>(kMaxPayload + 1), 4},
        {"huge length", 4, 0xFFFFFFFFu, 4},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        std::memcpy(bad.data() + c.at, &c.value, c.size);
        EXPECT_FALSE(decode_header(bad.data(), h)) << c.what;
    }
    std::string longest = good;
    const std::uint32_t max = kMaxPayload;
    std::memcpy(longest.data() + 4, &max, 4);
    EXPECT_TRUE(decode_header(longest.data(), h)) << "the largest payload allowed";
}

TEST(DesktopFrames, PayloadsThatRunPastTheirEndOrLeaveBytesAreRefused)
{
    const std::string message = encode(MessageRequest{1, 0, 2, 3, "hi"});
    const std::string find = encode(FindRequest{"c", "t"});
    const std::string reply = encode(Reply{Status::ok, 1, "x", {{1, 2, 3, "c", "t"}}});
    std::string long_text = encode(MessageRequest{1, 0, 2, 3, ""});
    const std::uint32_t too_long = kMaxText + 1;
    std::memcpy(long_text.data() + long_text.size() - 4, &too_long, 4);
    long_text.append(too_long, 'x');
    std::string text_without_flag = message;
    text_without_flag[24] = 0;  // "no text" but two bytes follow
    std::string bad_status = reply;
    bad_status[0] = 99;
    std::string long_class = encode(FindRequest{std::string(256, 'c'), std::nullopt});

    MessageRequest m;
    FindRequest f;
    Reply r;
    std::int32_t id;
    struct Case {
        const char* what;
        bool decoded;
    };
    const Case cases[] = {
        {"message cut short", decode(std::string_view(message).substr(0, message.size() - 1), m)},
        {"message with a byte left over", decode(message + "!", m)},
        {"message text over the limit", decode(long_text, m)},
        {"message text without its flag", decode(text_without_flag, m)},
        {"message of unknown flag bits", decode(std::string(message).replace(24, 1, "\x03"), m)},
        {"find cut short", decode(std::string_view(find).substr(0, 5), f)},
        {"find with a byte left over", decode(find + "!", f)},
        {"find with an over-long class", decode(long_class, f)},
        {"find of unknown flag bits", decode(std::string(find).replace(0, 1, "\x04"), f)},
        {"reply cut short", decode(std::string_view(reply).substr(0, reply.size() - 1), r)},
        {"reply with a byte left over", decode(reply + "!", r)},
        {"reply of unknown status", decode(bad_status, r)},
        {"child cut short", decode_child("\x01\x02", id)},
        {"child with a byte left over", decode_child(encode_child(1) + "!", id)},
        {"empty message", decode("", m)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.decoded) << c.what;
}

TEST(DesktopFrames, HandlesKeepTheProcessAndTheLocalPartApart)
{
    const Handle h = make_handle(0xABCDEF, 0xFFFFFFFC);
    EXPECT_EQ(process_of(h), 0xABCDEFu);
    EXPECT_EQ(local_of(h), 0xFFFFFFFCu);
    EXPECT_NE(make_handle(1, 0x20000), make_handle(2, 0x20000));
    EXPECT_EQ(socket_name(12), "peer-12");
}

TEST(DesktopFrames, MessagesThatCarryAddressesAreKnown)
{
    for (UINT msg : {0x0001u, 0x004Au, 0x004Eu, 0x0081u, 0x00B0u, 0x00C2u, 0x00C4u})
        EXPECT_TRUE(carries_address(msg)) << std::hex << msg;
    for (UINT msg : {0x0010u, 0x00F0u, 0x00F1u, 0x00F5u, 0x0111u, 0x0400u, 0xC000u})
        EXPECT_FALSE(carries_address(msg)) << std::hex << msg;
}
