// app_info, asked once when a page opens; null until (or unless) it answers.
import { useEffect, useState } from 'react';
import { api, type AppInfo } from '../../api';

export function useAppInfo(): AppInfo | null {
  const [info, setInfo] = useState<AppInfo | null>(null);
  useEffect(() => {
    let live = true;
    api.appInfo().then(
      (answer) => live && setInfo(answer ?? null),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return info;
}
