// The floor under reading a PDF: its pages rendered by Poppler with the batch reader's settings and
// dropped, nothing else.
//   bench_pdf_render FILE DPI     prints: pages rendered, seconds, pages per second
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_pdf_render FILE DPI\n");
        return 2;
    }
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    const double dpi = std::atof(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(argv[1]));
    if (!document || document->is_locked()) return 1;
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    int rendered = 0;
    for (int i = 0; i < document->pages(); ++i) {
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        if (page && renderer.render_page(page.get(), dpi, dpi).is_valid()) ++rendered;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.3f %.1f\n", rendered, seconds, rendered / seconds);
    return rendered == document->pages() ? 0 : 1;
}
