// OpenCV's Poisson seamless clone (NORMAL_CLONE) in memory, on one thread or as many as the
// first argument says, beside the spot heal (bench/spot_heal.sh, bench/spot_fix_stage.sh): a
// 6000 x 4000 8-bit BGR picture, a disc mask of radius r, the patch around (1000, 1000) cloned
// onto the centre (3000, 2000). Prints ms per radius.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

int main(int argc, char** argv)
{
    cv::setNumThreads(argc > 1 ? std::max(1, std::atoi(argv[1])) : 1);
    cv::Mat picture(4000, 6000, CV_8UC3);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::GaussianBlur(picture, picture, cv::Size(0, 0), 3.0);
    for (int r : {50, 100, 200}) {
        const int side = 2 * r + 12;
        const cv::Mat patch = picture(cv::Rect(1000 - side / 2, 1000 - side / 2, side, side)).clone();
        cv::Mat mask = cv::Mat::zeros(side, side, CV_8UC1);
        cv::circle(mask, cv::Point(side / 2, side / 2), r, cv::Scalar(255), cv::FILLED);
        std::vector<double> ms;
        for (int run = 0; run < 3; ++run) {
            cv::Mat out;
            const auto start = std::chrono::steady_clock::now();
            cv::seamlessClone(patch, picture, mask, cv::Point(3000, 2000), out, cv::NORMAL_CLONE);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("r %d %.1f\n", r, ms[1]);
    }
    return 0;
}
