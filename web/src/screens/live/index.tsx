// The live screen: channel list, guide and the player. First form.
export function LiveScreen() {
  return <section className="content" data-screen="live" />;
}
