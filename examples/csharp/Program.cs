// SPDX-License-Identifier: Apache-2.0
// The SDK from C#: the twelve exports of quorvane.h and the extension of
// quorvane_ext.h declared with DllImport (standard calling convention, as
// Quorvane_SDK.dll exports them on 32-bit Windows). On the virtual module it
// enrolls a finger, scores a fresh capture with and without a context, and
// searches a small gallery.
//
//   mcs -out:Program.exe Program.cs                 (Linux, against libquorvane.so)
//   mcs -platform:x86 -out:Program.exe Program.cs   (Windows: the DLL is 32-bit)
//   mono Program.exe [SEED]
//
// On Linux Program.exe.config maps "Quorvane_SDK" to libquorvane.so.2.
using System;
using System.Runtime.InteropServices;

static class Quorvane
{
    const string Library = "Quorvane_SDK";
    const CallingConvention Convention = CallingConvention.StdCall;

    public const int StatusOk = 0;
    public const int StatusNoFeatures = 7;
    public const int RecordSize = 370;
    public const int TemplateSize = 512;
    public const int ImageCapacity = 30400;
    public const int VersionSize = 64;

    public const int EventPlaceFinger = 0, EventLiftFinger = 1, EventAttempt = 2, EventImage = 3;

    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void MessageHandler(int enrollEvent, IntPtr data);

    // The twelve.
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_OpenDevice();
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_CloseDevice();
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_DetectFinger(out int present);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_CaptureImage(byte[] image, out int width, out int height);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_SetTimeout(int seconds);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_GetTimeout(out int seconds);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_InstallMessageHandler(MessageHandler handler);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_FpEnroll(byte[] templateOut);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_GetQuality(byte[] templateIn);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_MatchTemplate(byte[] first, byte[] second, int level);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_GetDeviceInfo(byte[] info);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_GetSDKVersion(byte[] buffer);

    // The extension.
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_ExtractRecord(byte[] image, int width, int height, byte[] record, int recordCapacity);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_MakeTemplate(byte[] record, int recordSize, byte[] templateOut, int templateCapacity);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_ConsolidateRecords(byte[] first, byte[] second, byte[] third, int recordSize, byte[] templateOut, int templateCapacity);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_ScoreTemplates(byte[] reference, int referenceSize, byte[] probe, int probeSize, out int score);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_GetQualityEx(byte[] templateIn, int size, out int quality);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_LevelThreshold(int level);
    [DllImport(Library, CallingConvention = Convention)] public static extern IntPtr Quorvane_NewContext();
    [DllImport(Library, CallingConvention = Convention)] public static extern void Quorvane_FreeContext(IntPtr context);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_ContextExtractRecord(IntPtr context, byte[] image, int width, int height, byte[] record, int recordCapacity);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_ContextMakeTemplate(IntPtr context, byte[] record, int recordSize, byte[] templateOut, int templateCapacity);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_ContextConsolidateRecords(IntPtr context, byte[] first, byte[] second, byte[] third, int recordSize, byte[] templateOut, int templateCapacity);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_ContextScoreTemplates(IntPtr context, byte[] reference, int referenceSize, byte[] probe, int probeSize, out int score);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_ScoreGallery(byte[] probe, int probeSize, byte[] gallery, int count, int stride, int threads, int[] scores);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_CaptureImageEx(byte[] image, int capacity, out int width, out int height);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_GetDeviceInfoEx(byte[] info, int capacity, out int length);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_UseVirtualModule(int seed);
    [DllImport(Library, CallingConvention = Convention, EntryPoint = "Quorvane_StatusText")] static extern IntPtr StatusTextPointer(int status);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_GetVersion(out int major, out int minor, out int patch);
    [DllImport(Library, CallingConvention = Convention)] public static extern int Quorvane_GetSDKVersionEx(byte[] buffer, int capacity);

    public static string StatusText(int status) { return Marshal.PtrToStringAnsi(StatusTextPointer(status)); }

    // Throws with the status text unless the call succeeded.
    public static void Check(string call, int status)
    {
        if (status != StatusOk) throw new InvalidOperationException(call + ": " + StatusText(status));
    }
}

static class Program
{
    // Kept in a field: the library calls it while Quorvane_FpEnroll runs.
    static readonly Quorvane.MessageHandler Progress = OnEvent;

    static void OnEvent(int enrollEvent, IntPtr data)
    {
        switch (enrollEvent)
        {
            case Quorvane.EventAttempt: Console.WriteLine("  attempt {0}", Marshal.ReadInt32(data)); break;
            case Quorvane.EventPlaceFinger: Console.WriteLine("  place your finger on the sensor"); break;
            case Quorvane.EventImage: Console.WriteLine("  image {0} x {1}", Marshal.ReadInt32(data), Marshal.ReadInt32(data, 4)); break;
            case Quorvane.EventLiftFinger: Console.WriteLine("  lift your finger"); break;
        }
    }

    // A fresh capture's record (captured again while too few minutiae show).
    static byte[] CaptureRecord()
    {
        var image = new byte[Quorvane.ImageCapacity];
        var record = new byte[Quorvane.RecordSize];
        for (int attempt = 1; ; ++attempt)
        {
            int width, height;
            Quorvane.Check("Quorvane_CaptureImageEx", Quorvane.Quorvane_CaptureImageEx(image, image.Length, out width, out height));
            int status = Quorvane.Quorvane_ExtractRecord(image, width, height, record, record.Length);
            if (status == Quorvane.StatusOk) return record;
            if (status != Quorvane.StatusNoFeatures || attempt == 3) Quorvane.Check("Quorvane_ExtractRecord", status);
        }
    }

    static int Main(string[] args)
    {
        int seed = args.Length > 0 ? int.Parse(args[0]) : 1;
        try
        {
            var version = new byte[Quorvane.VersionSize];
            Quorvane.Check("Quorvane_GetSDKVersion", Quorvane.Quorvane_GetSDKVersion(version));
            int major, minor, patch;
            Quorvane.Check("Quorvane_GetVersion", Quorvane.Quorvane_GetVersion(out major, out minor, out patch));
            Console.WriteLine("{0} ({1}.{2}.{3})", System.Text.Encoding.ASCII.GetString(version).TrimEnd('\0'), major, minor, patch);

            Quorvane.Check("Quorvane_UseVirtualModule", Quorvane.Quorvane_UseVirtualModule(seed));
            Quorvane.Check("Quorvane_OpenDevice", Quorvane.Quorvane_OpenDevice());
            Console.WriteLine("enrolling synthetic finger 1 of seed {0} on the virtual module:", seed);
            var template = new byte[Quorvane.TemplateSize];
            Quorvane.Quorvane_InstallMessageHandler(Progress);
            int enrolled = Quorvane.Quorvane_FpEnroll(template);
            Quorvane.Quorvane_InstallMessageHandler(null);
            Quorvane.Check("Quorvane_FpEnroll", enrolled);
            Console.WriteLine("template quality {0}", Quorvane.Quorvane_GetQuality(template));

            byte[] probe = CaptureRecord();
            Quorvane.Quorvane_CloseDevice();
            int score;
            Quorvane.Check("Quorvane_ScoreTemplates", Quorvane.Quorvane_ScoreTemplates(template, template.Length, probe, probe.Length, out score));
            var padded = new byte[Quorvane.TemplateSize];
            Array.Copy(probe, padded, probe.Length);
            int verdict = Quorvane.Quorvane_MatchTemplate(template, padded, 3);
            Console.WriteLine("fresh capture: score {0}; level 3: {1}", score, Quorvane.StatusText(verdict));

            // The same score in a context of this thread.
            IntPtr context = Quorvane.Quorvane_NewContext();
            if (context == IntPtr.Zero) throw new OutOfMemoryException("Quorvane_NewContext");
            int again;
            Quorvane.Check("Quorvane_ContextScoreTemplates", Quorvane.Quorvane_ContextScoreTemplates(context, template, template.Length, probe, probe.Length, out again));
            Quorvane.Quorvane_FreeContext(context);

            // A gallery: the template among three templates of other fingers.
            var gallery = new byte[4 * Quorvane.TemplateSize];
            for (int f = 0; f < 3; ++f)
            {
                Quorvane.Check("Quorvane_UseVirtualModule", Quorvane.Quorvane_UseVirtualModule(seed + 100 + f));
                Quorvane.Check("Quorvane_OpenDevice", Quorvane.Quorvane_OpenDevice());
                byte[] r = CaptureRecord();
                Quorvane.Quorvane_CloseDevice();
                var t = new byte[Quorvane.TemplateSize];
                Quorvane.Check("Quorvane_MakeTemplate", Quorvane.Quorvane_MakeTemplate(r, r.Length, t, t.Length));
                Array.Copy(t, 0, gallery, f * Quorvane.TemplateSize, t.Length);
            }
            Array.Copy(template, 0, gallery, 3 * Quorvane.TemplateSize, template.Length);
            var scores = new int[4];
            Quorvane.Check("Quorvane_ScoreGallery", Quorvane.Quorvane_ScoreGallery(probe, probe.Length, gallery, 4, Quorvane.TemplateSize, 0, scores));
            Console.WriteLine("gallery scores: {0} {1} {2} {3}", scores[0], scores[1], scores[2], scores[3]);
            Quorvane.Quorvane_UseVirtualModule(-1);

            int level3 = Quorvane.Quorvane_LevelThreshold(3);
            bool right = again == score && scores[3] == score && score >= level3 && verdict == Quorvane.StatusOk
                         && scores[0] < level3 && scores[1] < level3 && scores[2] < level3;
            Console.WriteLine(right ? "the SDK worked from C#" : "unexpected results");
            return right ? 0 : 1;
        }
        catch (Exception e)
        {
            Console.Error.WriteLine(e.Message);
            Quorvane.Quorvane_CloseDevice();
            return 1;
        }
    }
}
