package com.game;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.StandardCopyOption;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

import javax.sound.sampled.AudioFormat;
import javax.sound.sampled.AudioInputStream;
import javax.sound.sampled.AudioSystem;
import javax.sound.sampled.DataLine;
import javax.sound.sampled.SourceDataLine;
import javax.sound.sampled.TargetDataLine;

/**
 * Recording and playback of voice messages for the library (its SimpleSpeechEngine).
 *
 * <p>Recording captures 16-bit 8 kHz mono PCM and hands it to the library in chunks of 100 ms
 * ({@code onRecordData}); ending it with save hands the whole recording to
 * {@code changePcmDataToEncAmrAndSave} and reports {@code onRecordSave}. Playing a clip first
 * converts it ({@code changeEncAmrToPcmAndSave}, to clip + ".wav") and plays that WAV; when it
 * ends by itself the host calls {@code onPlayEnd}.
 *
 * <p>Where there is no sound device (CI, headless), the environment stands in: LIBGAME_MIC_WAV
 * names a WAV file that is "recorded" at its real pace as if spoken into the microphone, and
 * LIBGAME_PLAYBACK_OUT names the file each played WAV is written to (played for its length).
 * With the variable set, the device is not used even if one exists.
 *
 * <p>The static methods are called by the library with its engine lock held: they never wait
 * for the capture or playback threads, which call back into the library themselves.
 */
public final class SpeechEngineJava {
    private SpeechEngineJava() {}

    static final int CHUNK_BYTES = 1600;   // 100 ms at 8 kHz, 16 bits
    static final AudioFormat FORMAT = new AudioFormat(8000f, 16, 1, true, false);

    private static final Object LOCK = new Object();
    private static final ExecutorService SAVER = Executors.newSingleThreadExecutor(r -> daemon(r, "SpeechSave"));
    private static Recording recording;   // the one in progress
    private static Playback playback;     // the one in progress
    private static float playVolume = 5f;
    private static int recordTimeLimitMs = 60000;

    // [SECTION] natives (the library's)
    static native void onPlayEnd();
    static native void onRecordData(byte[] data, int count, byte[] format);
    static native void onRecordSave(String path);
    static native void onRequestRecordPermission(int answer);
    static native int changePcmDataToEncAmrAndSave(byte[] pcm, int count, String clipPath);
    static native int changeEncAmrToPcmAndSave(String clipPath, String wavPath);

    static Thread daemon(Runnable r, String name) {
        Thread t = new Thread(r, name);
        t.setDaemon(true);
        return t;
    }

    // [SECTION] recording

    /** One recording: a capture thread that feeds the library and keeps the PCM. */
    private static final class Recording implements Runnable {
        final String path;
        final ByteArrayOutputStream pcm = new ByteArrayOutputStream();
        final Thread thread;
        volatile boolean stop;

        Recording(String path) {
            this.path = path;
            this.thread = daemon(this, "SpeechRecord");
        }

        @Override
        public void run() {
            String mic = System.getenv("LIBGAME_MIC_WAV");
            try {
                if (mic != null && !mic.isEmpty()) captureFile(new File(mic));
                else captureDevice();
            } catch (IOException | RuntimeException e) {
                System.err.println("SpeechEngineJava: recording failed: " + e);
            }
        }

        private boolean full() {
            return pcm.size() >= (long) recordTimeLimitMs * 16;   // 16 bytes a millisecond
        }

        private void deliver(byte[] chunk, int n) {
            pcm.write(chunk, 0, n);
            onRecordData(chunk, n, null);
        }

        private void captureFile(File wav) throws IOException {
            try (AudioInputStream in = toFormat(AudioSystem.getAudioInputStream(wav))) {
                byte[] chunk = new byte[CHUNK_BYTES];
                long start = System.nanoTime();
                long sent = 0;
                while (!stop && !full()) {
                    int n = in.readNBytes(chunk, 0, chunk.length);
                    if (n <= 0) break;
                    deliver(chunk, n);
                    sent += n;
                    // the pace of speech: 16000 bytes a second
                    long due = start + sent * 1_000_000_000L / 16000;
                    long wait = due - System.nanoTime();
                    if (wait > 0) sleepNanos(wait);
                }
            } catch (javax.sound.sampled.UnsupportedAudioFileException e) {
                throw new IOException("not a WAV file: " + wav, e);
            }
        }

        private void captureDevice() throws IOException {
            DataLine.Info info = new DataLine.Info(TargetDataLine.class, FORMAT);
            try (TargetDataLine line = (TargetDataLine) AudioSystem.getLine(info)) {
                line.open(FORMAT);
                line.start();
                byte[] chunk = new byte[CHUNK_BYTES];
                while (!stop && !full()) {
                    int n = line.read(chunk, 0, chunk.length);
                    if (n > 0) deliver(chunk, n);
                }
                line.stop();
            } catch (javax.sound.sampled.LineUnavailableException | IllegalArgumentException e) {
                throw new IOException("no microphone: " + e.getMessage(), e);
            }
        }
    }

    static AudioInputStream toFormat(AudioInputStream in) {
        AudioFormat f = in.getFormat();
        if (f.matches(FORMAT)) return in;
        if (f.getEncoding() != AudioFormat.Encoding.PCM_SIGNED || f.getSampleSizeInBits() != 16) {
            in = AudioSystem.getAudioInputStream(
                new AudioFormat(f.getSampleRate(), 16, f.getChannels(), true, false), in);
        }
        return AudioSystem.getAudioInputStream(FORMAT, in);   // rate and channel conversion
    }

    static void sleepNanos(long nanos) {
        try {
            Thread.sleep(nanos / 1_000_000L, (int) (nanos % 1_000_000L));
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    static boolean microphoneAvailable() {
        String mic = System.getenv("LIBGAME_MIC_WAV");
        if (mic != null && !mic.isEmpty()) return new File(mic).isFile();
        try {
            return AudioSystem.isLineSupported(new DataLine.Info(TargetDataLine.class, FORMAT));
        } catch (RuntimeException e) {
            return false;
        }
    }

    /** 0 = started; -1 a recording is already running; -2 no microphone. */
    static int static_startRecord(String path) {
        synchronized (LOCK) {
            if (recording != null && !recording.stop) return -1;
            if (!microphoneAvailable()) return -2;
            recording = new Recording(path);
            recording.thread.start();
            return 0;
        }
    }

    /** 1 = save the clip, 0 = discard it; 0 = done, -1 when nothing was being recorded. */
    static int static_endRecord(int save) {
        final Recording r;
        synchronized (LOCK) {
            r = recording;
            recording = null;
        }
        if (r == null) return -1;
        r.stop = true;
        // The capture thread may be waiting to hand its last chunk to the library, which is
        // waiting for this call: finish on another thread.
        SAVER.execute(() -> {
            try {
                r.thread.join();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
            if (save == 0) return;
            byte[] pcm = r.pcm.toByteArray();
            int rc = changePcmDataToEncAmrAndSave(pcm, pcm.length, r.path);
            if (rc == 0) onRecordSave(r.path);
            else System.err.println("SpeechEngineJava: saving " + r.path + " failed: " + rc);
        });
        return 0;
    }

    static int static_requestRecordPermission() {
        return 1;   // a desktop asks no one
    }

    static int static_getRecordTimeLimit() {
        return recordTimeLimitMs;
    }

    static void static_setRecordTimeLimit(int ms) {
        if (ms > 0) recordTimeLimitMs = ms;
    }

    // [SECTION] playback

    /** One playback: a thread that plays (or writes out) the WAV and reports its end. */
    private static final class Playback implements Runnable {
        final File wav;
        final Thread thread;
        volatile boolean stop;

        Playback(File wav) {
            this.wav = wav;
            this.thread = daemon(this, "SpeechPlay");
        }

        @Override
        public void run() {
            boolean finished = false;
            try {
                String out = System.getenv("LIBGAME_PLAYBACK_OUT");
                if (out != null && !out.isEmpty()) finished = playToFile(new File(out));
                else finished = playToDevice();
            } catch (IOException | RuntimeException e) {
                System.err.println("SpeechEngineJava: playback failed: " + e);
                finished = true;
            }
            synchronized (LOCK) {
                if (playback == this) playback = null;
            }
            if (finished && !stop) onPlayEnd();
        }

        private boolean playToFile(File out) throws IOException {
            File part = new File(out.getPath() + ".part");
            Files.copy(wav.toPath(), part.toPath(), StandardCopyOption.REPLACE_EXISTING);
            Files.move(part.toPath(), out.toPath(), StandardCopyOption.REPLACE_EXISTING,
                       StandardCopyOption.ATOMIC_MOVE);
            long ms = Math.max(0, (wav.length() - 48) / 16);
            long end = System.nanoTime() + ms * 1_000_000L;
            while (!stop && System.nanoTime() < end) sleepNanos(Math.min(20_000_000L, end - System.nanoTime()));
            return !stop;
        }

        private boolean playToDevice() throws IOException {
            try (AudioInputStream in = AudioSystem.getAudioInputStream(wav)) {
                AudioFormat f = in.getFormat();
                try (SourceDataLine line = AudioSystem.getSourceDataLine(f)) {
                    line.open(f);
                    line.start();
                    byte[] buf = new byte[CHUNK_BYTES];
                    int n;
                    float gain = Math.max(0f, Math.min(10f, playVolume)) / 10f;
                    while (!stop && (n = in.read(buf)) > 0) {
                        scale(buf, n, gain);
                        line.write(buf, 0, n);
                    }
                    if (!stop) line.drain();
                    line.stop();
                }
            } catch (javax.sound.sampled.UnsupportedAudioFileException
                     | javax.sound.sampled.LineUnavailableException | IllegalArgumentException e) {
                throw new IOException("cannot play " + wav + ": " + e.getMessage(), e);
            }
            return !stop;
        }
    }

    static void scale(byte[] b, int n, float gain) {
        for (int i = 0; i + 1 < n; i += 2) {
            int s = (short) ((b[i] & 0xFF) | (b[i + 1] << 8));
            s = Math.max(-32768, Math.min(32767, Math.round(s * gain)));
            b[i] = (byte) s;
            b[i + 1] = (byte) (s >> 8);
        }
    }

    /** 0 = started; the clip's conversion code when it cannot be converted. */
    static int static_startPlay(String path) {
        String wav = path + ".wav";
        int rc = changeEncAmrToPcmAndSave(path, wav);
        if (rc != 0) return rc;
        synchronized (LOCK) {
            if (playback != null) playback.stop = true;
            playback = new Playback(new File(wav));
            playback.thread.start();
        }
        return 0;
    }

    /** Stops the playback without an onPlayEnd; 0 = done. */
    static int static_endPlay() {
        synchronized (LOCK) {
            if (playback != null) playback.stop = true;
            playback = null;
        }
        return 0;
    }

    static void static_setPlayVolume(float volume) {
        playVolume = volume;
    }

    static float static_getPlayVolume() {
        return playVolume;
    }
}
