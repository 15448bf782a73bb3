/*
 * Runs decoding and compositing on their own threads and returns pictures to the caller in output
 * order. Source frames travel as shared jobs through jobs_, finished pictures come back through
 * composited_, and giveBack returns each picture to the spare queue of the thread that drew it.
 * startCompositing has to return before startDecoding is called. The first failure is stored and
 * stops every stage, so once next() yields nothing the caller uses rethrowFailure to tell a
 * failure from a normal end.
 */
#include "export/ExportPipeline.hpp"

#include "compositor/FrameCompositor.hpp"
#include "export/Exporter.hpp"
#include "gpu/GpuContext.hpp"
#include "gpu/GpuError.hpp"
#include "gpu/GpuTexture.hpp"
#include "gpu/RenderTarget.hpp"
#include "media/MediaError.hpp"

namespace ostraline::exporting {

namespace {

using ExportError = Exporter::ExportError;

std::size_t byteCount(const VideoFrame& frame) {
    // Counts whole strides, row padding included, and widens before multiplying so that the
    // product is not computed in int.
    return static_cast<std::size_t>(frame.stride()) * static_cast<std::size_t>(frame.height());
}

// Puts `frame` into `texture`, made anew when there is none of its size.
void upload(const VideoFrame& frame, std::optional<GpuTexture>& texture) {
    try {
        // The texture is kept from frame to frame and replaced only when the picture size changes.
        if (!texture || texture->width() != frame.width() || texture->height() != frame.height())
            texture.emplace(frame.width(), frame.height());
        texture->upload({frame.data(), byteCount(frame)}, static_cast<std::size_t>(frame.stride()));
    } catch (const GpuError&) {
        throw ExportError(ExportError::Kind::textureCacheFailed);
    }
}

// Reads what `target` holds into `picture`.
void readBack(RenderTarget& target, VideoFrame& picture) {
    try {
        target.readBgra({picture.data(), byteCount(picture)}, static_cast<std::size_t>(picture.stride()));
    } catch (const GpuError&) {
        throw ExportError(ExportError::Kind::pixelBufferPoolUnavailable);
    }
}

} // namespace

// The result is shared and const so that several jobs, possibly on both compositing threads, can
// use one decoded frame without copying it.
std::shared_ptr<const VideoFrame> readKeptFrame(VideoFrameReader& source, const SourceFramePicker& picker,
                                                const std::stop_token& stop) {
    while (std::optional<VideoFrame> frame = source.next(stop))
        if (picker.keeps(frame->presentationTime().seconds()))
            return std::make_shared<const VideoFrame>(std::move(*frame));
    return nullptr;
}

ExportPipeline::~ExportPipeline() {
    // Stop and close before joining: a thread still waiting on a queue would otherwise keep its
    // join waiting. The joinable checks cover a pipeline destroyed before its threads were
    // started.
    stop_.request_stop();
    jobs_.close();
    composited_.close();
    for (auto& spare : spares_)
        spare->close();
    if (decoder_.joinable()) decoder_.join();
    for (std::thread& compositor : compositors_)
        if (compositor.joinable()) compositor.join();
}

void ExportPipeline::startCompositing(Scene scene) {
    std::vector<std::future<void>> made;
    // Set to the full count before any thread exists; counting up as they start would let one that
    // ends early reach zero and close composited_ too soon.
    running_ = compositingThreads;
    for (int i = 0; i < compositingThreads; ++i) {
        // This vector grows while earlier threads already run. They read it only after receiving a
        // job, and jobs come only from startDecoding, which must therefore wait until this method
        // has returned.
        spares_.push_back(std::make_unique<BoundedQueue<VideoFrame>>(outputPicturesPerThread));
        std::promise<void> ready;
        made.push_back(ready.get_future());
        // Each thread copies the scene, but the project and sampler it points to must outlive the
        // pipeline.
        compositors_.emplace_back([this, scene, i, ready = std::move(ready)]() mutable {
            composite(scene, i, ready);
            // Only the last compositor closes the queue, since the other may still have frames to
            // deliver.
            if (--running_ == 0) composited_.close();
        });
    }
    // get() rethrows a setup failure here; threads already running are then left to the
    // destructor.
    for (std::future<void>& future : made)
        future.get();
}

void ExportPipeline::startDecoding(std::unique_ptr<VideoFrameReader> source,
                                   std::shared_ptr<const VideoFrame> first, const TimeMap& trim,
                                   double frameRate, std::int64_t frames) {
    // The thread owns the reader and its own copy of `trim`, so the caller's arguments may go
    // away. decode() catches everything, so jobs_ is closed after a failure too.
    decoder_ = std::thread(
        [this, source = std::move(source), first = std::move(first), trim, frameRate, frames]() mutable {
            decode(*source, std::move(first), trim, frameRate, frames);
            jobs_.close();
        });
}

std::optional<Composited> ExportPipeline::next() {
    for (;;) {
        // If frame 1 arrives before frame 0, it waits in arrived_ until 0 has been handed out.
        // Only the calling thread touches this map and nextIndex_, so they need no lock.
        if (auto found = arrived_.find(nextIndex_); found != arrived_.end()) {
            Composited frame = std::move(found->second);
            arrived_.erase(found);
            ++nextIndex_;
            return frame;
        }
        std::optional<Composited> frame = composited_.pop(stop_.get_token());
        if (!frame) return std::nullopt;
        arrived_.emplace(frame->index, std::move(*frame));
    }
}

void ExportPipeline::giveBack(Composited& frame) {
    // There is always room: the queue holds three pictures, and its compositor never allocates
    // more than three.
    spares_[static_cast<std::size_t>(frame.compositor)]->push(std::move(frame.picture), stop_.get_token());
}

void ExportPipeline::rethrowFailure() {
    std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
}

void ExportPipeline::fail(std::exception_ptr failure) {
    {
        std::lock_guard lock(mutex_);
        // Later failures, such as cancellations caused by the stop below, must not hide the
        // original one.
        if (!failure_) failure_ = std::move(failure);
    }
    // Requested after the failure is stored, so a stage that ends because of it finds the cause
    // recorded, and outside the lock, because stop callbacks run inside this call.
    stop_.request_stop();
}

void ExportPipeline::decode(VideoFrameReader& source, std::shared_ptr<const VideoFrame> first,
                            const TimeMap& trim, double frameRate, std::int64_t frames) {
    const std::stop_token stop = stop_.get_token();
    try {
        const SourceFramePicker picker(trim, frameRate);
        auto timeOf = [](const std::shared_ptr<const VideoFrame>& frame) {
            return frame ? std::optional<double>(frame->presentationTime().seconds()) : std::nullopt;
        };
        std::shared_ptr<const VideoFrame> current;
        std::shared_ptr<const VideoFrame> next = std::move(first);
        for (std::int64_t index = 0; index < frames && !stop.stop_requested(); ++index) {
            // A loop, since one output frame may pass over several source frames. When it does not
            // advance, the same frame is shared by another job. An absent time means no current
            // frame yet, or no next one left.
            while (picker.shouldAdvance(index, timeOf(current), timeOf(next))) {
                current = std::move(next);
                next = readKeptFrame(source, picker, stop);
            }
            // Guarantees that no job carries a null frame, which composite() dereferences
            // unchecked.
            if (!current)
                throw ExportError(ExportError::Kind::writerFailed, "the recording has no frame to show");
            if (!jobs_.push(Job{current, index, picker.outputTime(index)}, stop)) return;
        }
    } catch (const MediaError& error) {
        fail(std::make_exception_ptr(ExportError(ExportError::Kind::writerFailed, error.detail())));
    } catch (...) {
        // A cancellation too: it is kept only when no other stage failed first.
        fail(std::current_exception());
    }
}

void ExportPipeline::composite(const Scene& scene, int self, std::promise<void>& ready) {
    bool started = false;
    try {
        // Declared first so that it is destroyed last, after the compositor, target and texture
        // that were made with it current.
        GpuContext context;
        GpuContext::CurrentScope current(context);
        FrameCompositor compositor;
        std::optional<RenderTarget> target;
        try {
            target.emplace(scene.width, scene.height);
        } catch (const GpuError&) {
            throw ExportError(ExportError::Kind::pixelBufferPoolUnavailable);
        }
        std::optional<GpuTexture> texture;
        std::shared_ptr<const VideoFrame> uploaded;
        int madePictures = 0;
        // From here errors go to fail(); the promise can be answered only once, and a second
        // answer would itself throw.
        started = true;
        ready.set_value();

        const std::stop_token stop = stop_.get_token();
        while (std::optional<Job> job = jobs_.pop(stop)) {
            // Several output frames may show one source frame: it is uploaded once.
            if (job->frame != uploaded) {
                upload(*job->frame, texture);
                // Holding the frame also keeps its address from being reused, so the pointer
                // comparison above cannot mistake a new frame for the uploaded one.
                uploaded = job->frame;
            }
            std::optional<CursorFrame> cursor;
            if (scene.sampler) cursor = scene.sampler->frame(job->time);
            compositor.render(*texture, *target, *scene.project, job->time, cursor);

            std::optional<VideoFrame> output;
            // The first three frames allocate a picture each; the fourth waits until one is given
            // back. This caps the two threads at six pictures and slows them to the writer's pace.
            if (madePictures < outputPicturesPerThread) {
                try {
                    output = VideoFrame::allocate(scene.width, scene.height);
                } catch (const MediaError&) {
                    throw ExportError(ExportError::Kind::pixelBufferPoolUnavailable);
                }
                ++madePictures;
            } else {
                output = spares_[static_cast<std::size_t>(self)]->pop(stop);
                if (!output) return;
            }
            readBack(*target, *output);
            if (!composited_.push(Composited{std::move(*output), job->index, self}, stop)) return;
        }
    } catch (...) {
        // Before setup is complete, startCompositing is still waiting on the promise, so the
        // failure must go there.
        if (started)
            fail(std::current_exception());
        else
            ready.set_exception(std::current_exception());
    }
}

} // namespace ostraline::exporting
