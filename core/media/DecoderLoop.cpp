/*
 * Pulls the frames of one track out of a file by alternating between FFmpeg's decoder and demuxer.
 * next() asks the decoder first and reads a packet only when it wants more input. Between calls,
 * packetPending_ remembers a packet that the decoder refused and flushed_ that the end of the
 * input was signalled; seek() clears both.
 */
#include "media/DecoderLoop.hpp"

#include "model/OperationCancelled.hpp"

namespace ostraline::ffmpeg {

DecoderLoop::DecoderLoop(const std::filesystem::path& path, const std::optional<int>& trackIndex,
                         AVMediaType type, int threadCount)
    : path_(path)
    , input_(openInput(path)) {
    index_ = chooseTrack(input_.get(), trackIndex, type, path);
    // Spares the demuxer work on the other streams; next() still checks the index of each packet.
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        if (static_cast<int>(i) != index_) input_->streams[i]->discard = AVDISCARD_ALL;
    track_ = describeTrack(input_.get(), index_);
    decoder_ = openDecoder(input_.get(), index_, threadCount, path);
    packet_ = makePacket();
}

void DecoderLoop::seek(std::int64_t time) {
    if (av_seek_frame(input_.get(), index_, time, AVSEEK_FLAG_BACKWARD) < 0) {
        // Not seekable: read from the start and let the caller drop what lies before.
        avformat_seek_file(input_.get(), index_, INT64_MIN, 0, 0, 0);
    }
    // Drops frames buffered from the old position and lets a decoder that was already drained
    // accept packets again.
    avcodec_flush_buffers(decoder_.get());
    av_packet_unref(packet_.get());
    packetPending_ = false;
    flushed_ = false;
}

bool DecoderLoop::next(AVFrame& frame, const std::stop_token& stop) {
    throwIfCancelled(stop);
    const std::string where = "track " + std::to_string(index_) + " of " + path_.string();
    for (;;) {
        int rc = avcodec_receive_frame(decoder_.get(), &frame);
        if (rc >= 0) return true;
        if (rc == AVERROR_EOF) return false;
        if (rc != AVERROR(EAGAIN)) throw MediaError::fromCode("cannot decode " + where, rc);
        if (flushed_) return false;

        if (!packetPending_) {
            throwIfCancelled(stop);
            if (!readPacket(input_.get(), packet_.get(), where)) {
                // The null packet starts draining: frames held back for reordering come out in the
                // following rounds, until the decoder reports the end.
                flushed_ = true;
                check(avcodec_send_packet(decoder_.get(), nullptr), "cannot decode " + where);
                continue;
            }
            if (packet_->stream_index != index_) {
                av_packet_unref(packet_.get());
                continue;
            }
        }
        rc = avcodec_send_packet(decoder_.get(), packet_.get());
        // A full decoder takes the packet again once a frame has been taken out.
        packetPending_ = rc == AVERROR(EAGAIN);
        if (!packetPending_) av_packet_unref(packet_.get());
        if (rc < 0 && rc != AVERROR(EAGAIN)) throw MediaError::fromCode("cannot decode " + where, rc);
    }
}

} // namespace ostraline::ffmpeg
