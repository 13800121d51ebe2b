// The C++ thread library of a static mingw-w64 build, used as the sound engine uses it.
//
// The scenario windows.threads runs it under wine and compares what it counted;
// tests/windows/check reads its imports.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

int main() {
  constexpr int workers = 4, rounds = 10000;
  std::mutex m;
  std::condition_variable done;
  int count = 0, finished = 0;
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (int i = 0; i < rounds; ++i) {
        std::lock_guard<std::mutex> lock(m);
        ++count;
      }
      std::lock_guard<std::mutex> lock(m);
      ++finished;
      done.notify_one();
    });
  }
  {
    std::unique_lock<std::mutex> lock(m);
    done.wait(lock, [&] { return finished == workers; });
  }
  for (std::thread& t : threads) t.join();
  std::printf("%d threads counted %d\n", workers, count);
  return count == workers * rounds ? 0 : 1;
}
